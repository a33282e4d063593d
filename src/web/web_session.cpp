#include "web/web_session.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "accounts/web_accounts.h"

namespace fm::web {

namespace {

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

}  // namespace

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

LoginRequest ParseLoginMessage(std::string_view line) {
  LoginRequest request;
  const auto refuse = [&](std::string_view problem) {
    request = LoginRequest{};
    request.problem = std::string(problem);
    return request;
  };
  if (line.size() > kLongestLoginMessage) return refuse(accounts::kBadLoginMessage);
  const nlohmann::json message = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("name") || !message["name"].is_string() ||
      !message.contains("password") || !message["password"].is_string())
    return refuse(accounts::kBadLoginMessage);
  const NameCheck name = CheckVisitorName(message["name"].get<std::string>());
  if (!name.accepted()) return refuse(name.problem);
  request.password = message["password"].get<std::string>();
  if (!accounts::PasswordAcceptable(request.password)) return refuse(accounts::kBadPasswordMessage);
  request.name = name.name;
  return request;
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
    if (option != "--dir" && option != "--nodes" && option != "--door" && option != "--accounts-per-day")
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
    } else if (option == "--accounts-per-day") {
      const std::optional<int> claims = WholeNumber(*value);
      if (!claims || *claims < 0 || *claims > kMostClaimsPerDay)
        return ParsedArguments{std::nullopt, "--accounts-per-day is a number from 0 to " + std::to_string(kMostClaimsPerDay)};
      settings.claimsPerDay = *claims;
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
