#include "web/web_session.h"

#include <charconv>

namespace fm::web {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decoded(std::string_view encoded) {
  std::string text;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '+') {
      text += ' ';
    } else if (c == '%') {
      if (i + 2 >= encoded.size()) return std::nullopt;
      const int high = HexDigit(encoded[i + 1]);
      const int low = HexDigit(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      text += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      text += c;
    }
  }
  return text;
}

bool AllowedInName(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" .,-_'!?").find(c) != std::string_view::npos;
}

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value of `key` as it stands in the query, still encoded.
std::optional<std::string_view> EncodedQueryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) != key) continue;
    return equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
  const std::optional<std::string_view> encoded = EncodedQueryValue(query, key);
  return encoded ? Decoded(*encoded) : std::nullopt;
}

NameCheck CheckVisitorName(std::string_view typed) {
  std::string name;
  for (char c : typed) {
    if (!AllowedInName(c)) return NameCheck{"", std::string(kBadNameMessage)};
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += c;
  }
  if (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return NameCheck{"", std::string(kNoNameMessage)};
  if (name.size() > kLongestName) return NameCheck{"", std::string(kBadNameMessage)};
  return NameCheck{name, ""};
}

NameCheck VisitorNameFromQuery(std::string_view query) {
  const std::optional<std::string_view> encoded = EncodedQueryValue(query, "name");
  if (!encoded) return NameCheck{"", std::string(kNoNameMessage)};
  const std::optional<std::string> typed = Decoded(*encoded);
  if (!typed) return NameCheck{"", std::string(kBadNameMessage)};
  return CheckVisitorName(*typed);
}

std::optional<int> ChooseNode(int nodes, const std::function<bool(int)>& take) {
  for (int node = 1; node <= nodes; ++node) {
    if (take(node)) return node;
  }
  return std::nullopt;
}

std::string Door32SysText(const std::string& name, int node) {
  const std::string number = std::to_string(node);
  const std::string lines[] = {
      "0",            // comm type: the caller on standard input and output
      "-1",           // no descriptor
      "38400",        // rate
      "FlintMARLIN on the web",
      "0",            // the BBS's record number of the caller: none
      name,           // real name
      name,           // handle
      std::to_string(kVisitorSecurityLevel),
      std::to_string(kVisitorMinutes),
      "1",            // ANSI
      number,
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string DoorConfigText(const std::string& nodeDirectory, int node) {
  return "DOOR32\r\n" + nodeDirectory + "\r\nSTDIO\r\nFlintMARLIN web node " + std::to_string(node) + "\r\n0\r\n";
}

std::vector<std::string> DoorArguments(const std::string& configFile) {
  std::vector<std::string> args{configFile};
  args.insert(args.end(), kDoorOptions.begin(), kDoorOptions.end());
  return args;
}

ParsedArguments ParseSessionArguments(const std::vector<std::string>& args) {
  SessionSettings settings;
  bool haveDirectory = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> value;
    if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (option != "--dir" && option != "--nodes" && option != "--door")
      return ParsedArguments{std::nullopt, "unknown option " + args[i]};
    if (!value) {
      if (i + 1 >= args.size()) return ParsedArguments{std::nullopt, option + " needs a value"};
      value = args[++i];
    }
    if (option == "--dir") {
      if (value->empty()) return ParsedArguments{std::nullopt, "--dir needs a directory"};
      settings.directory = *value;
      haveDirectory = true;
    } else if (option == "--door") {
      settings.door = *value;
    } else {
      const std::optional<int> nodes = WholeNumber(*value);
      if (!nodes || *nodes < 1 || *nodes > kMostNodes)
        return ParsedArguments{std::nullopt, "--nodes is a number from 1 to " + std::to_string(kMostNodes)};
      settings.nodes = *nodes;
    }
  }
  if (!haveDirectory) return ParsedArguments{std::nullopt, "--dir is needed"};
  return ParsedArguments{settings, ""};
}

}  // namespace fm::web
