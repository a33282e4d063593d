#include "web/web_session.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "accounts/linked_boards.h"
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

NameCheck BoardCallerName(std::string_view typed, std::string_view tag) {
  std::string name;
  for (char c : typed) {
    if (!AllowedInName(c)) return NameCheck{"", std::string(kBoardNameMessage)};
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += c;
  }
  const std::size_t room = kLongestName - 1 - std::min(tag.size(), kLongestName - 2);
  if (name.size() > room) name.resize(room);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return NameCheck{"", std::string(kNoNameMessage)};
  return NameCheck{name + "@" + std::string(tag), ""};
}

CheckRequest ParseCheckRequest(std::string_view line) {
  CheckRequest request;
  const auto refuse = [&](std::string_view problem) {
    request.login = LoginRequest{};
    request.login.problem = std::string(problem);
    return request;
  };
  if (line.size() > kLongestCheckRequest) return CheckRequest{};
  const nlohmann::json message = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("id") ||
      !message["id"].is_number_unsigned())
    return CheckRequest{};
  request.id = message["id"].get<std::uint64_t>();
  if (message.contains("cancel") && message["cancel"] == true) {
    request.cancel = true;
    return request;
  }
  if (message.contains("address") && message["address"].is_string())
    request.address = message["address"].get<std::string>();
  if (request.address.empty()) request.address = "unknown";
  if (message.contains("board")) {
    const std::optional<std::string> tag =
        message["board"].is_string() ? accounts::NormalTag(message["board"].get<std::string>()) : std::nullopt;
    if (!tag || !message.contains("secret") || !message["secret"].is_string()) return refuse(kNotLinkedMessage);
    const std::string secret = message["secret"].get<std::string>();
    if (secret.empty() || secret.size() > accounts::kLongestPassword) return refuse(kNotLinkedMessage);
    request.board = *tag;
    request.login.password = secret;
    return request;
  }
  if (!message.contains("name") || !message["name"].is_string() || !message.contains("password") ||
      !message["password"].is_string())
    return refuse(accounts::kBadLoginMessage);
  const NameCheck name = CheckVisitorName(message["name"].get<std::string>());
  if (!name.accepted()) return refuse(name.problem);
  request.login.password = message["password"].get<std::string>();
  if (!accounts::PasswordAcceptable(request.login.password)) return refuse(accounts::kBadPasswordMessage);
  if (message.contains("newPassword")) {
    if (!message["newPassword"].is_string()) return refuse(accounts::kBadPasswordMessage);
    request.login.wish.newPassword = message["newPassword"].get<std::string>();
    if (!accounts::PasswordAcceptable(request.login.wish.newPassword)) return refuse(accounts::kBadPasswordMessage);
  }
  request.login.wish.mayClaim = message.contains("newPlayer") && message["newPlayer"] == true;
  request.login.name = name.name;
  return request;
}

std::string CheckAnswerLine(const CheckAnswer& answer) {
  // Replaced rather than refused: a message is this program's own text.
  return nlohmann::json{{"id", answer.id},
                        {"result", answer.play ? "play" : answer.newName ? "new" : "refused"},
                        {"name", answer.name},
                        {"message", answer.message},
                        {"pause", answer.pause}}
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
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

std::vector<std::string> DoorArguments(const std::string& configFile, bool askCharset) {
  std::vector<std::string> args{configFile};
  if (askCharset) args.push_back("--charset=auto");
  else args.insert(args.end(), kDoorOptions.begin(), kDoorOptions.end());
  return args;
}

ParsedArguments ParseSessionArguments(const std::vector<std::string>& args) {
  SessionSettings settings;
  bool haveDirectory = false, haveNodes = false, haveDoor = false, haveClaims = false;
  std::optional<std::string> name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    if (option == "--check-logins") {
      settings.checkLogins = true;
      continue;
    }
    std::optional<std::string> value;
    if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (option != "--dir" && option != "--nodes" && option != "--door" && option != "--accounts-per-day" &&
        option != "--name" && option != "--board")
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
      haveDoor = true;
    } else if (option == "--name") {
      name = *value;
    } else if (option == "--board") {
      const std::optional<std::string> tag = accounts::NormalTag(*value);
      if (!tag) return ParsedArguments{std::nullopt, "--board: not a board's tag"};
      settings.board = *tag;
    } else if (option == "--accounts-per-day") {
      const std::optional<int> claims = WholeNumber(*value);
      if (!claims || *claims < 0 || *claims > kMostClaimsPerDay)
        return ParsedArguments{std::nullopt, "--accounts-per-day is a number from 0 to " + std::to_string(kMostClaimsPerDay)};
      settings.claimsPerDay = *claims;
      haveClaims = true;
    } else {
      const std::optional<int> nodes = WholeNumber(*value);
      if (!nodes || *nodes < 1 || *nodes > kMostNodes)
        return ParsedArguments{std::nullopt, "--nodes is a number from 1 to " + std::to_string(kMostNodes)};
      settings.nodes = *nodes;
      haveNodes = true;
    }
  }
  if (!haveDirectory) return ParsedArguments{std::nullopt, "--dir is needed"};
  const bool haveName = name.has_value();
  if (settings.checkLogins) {
    if (haveName || haveNodes || haveDoor || !settings.board.empty())
      return ParsedArguments{std::nullopt, "--check-logins takes only --dir and --accounts-per-day"};
  } else {
    if (haveClaims) return ParsedArguments{std::nullopt, "--accounts-per-day goes with --check-logins"};
    if (!haveName) return ParsedArguments{std::nullopt, "--name is needed"};
    // Only a name the checker admitted comes here; one that the name
    // rule would change or refuse is no such name. A board's name for its
    // caller is the board's to give, and is made one as the call starts.
    const NameCheck check = CheckVisitorName(*name);
    if (settings.board.empty() && (!check.accepted() || check.name != *name))
      return ParsedArguments{std::nullopt, "--name: not a visitor's name"};
    settings.name = *name;
  }
  return ParsedArguments{settings, ""};
}

}  // namespace fm::web
