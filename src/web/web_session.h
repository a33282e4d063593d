// What the web front's session program decides, apart from doing it: the
// visitor's name and password from a login request, the checker's answer,
// the node a visitor gets, and the files that start the door for that
// node. The program that does the work (the logins, locks, the door's
// process, signals) is session_os.cpp and login_checker_os.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/web_accounts.h"

namespace fm::web {

inline constexpr int kDefaultNodes = 8;
inline constexpr int kMostNodes = 99;
inline constexpr std::size_t kLongestName = 30;

inline constexpr std::string_view kBusyMessage = "All nodes are busy, try again soon.";
inline constexpr std::string_view kCannotStartMessage = accounts::kUnavailableMessage;
inline constexpr std::string_view kNoNameMessage = "Please give your name to play.";
inline constexpr std::string_view kBadNameMessage =
    "A name is 1 to 30 letters, digits, blanks and . , - _ ' ! ?";
inline constexpr std::string_view kBoardNameMessage =
    "Your name here may hold only letters, digits, blanks and . , - _ ' ! ?";
inline constexpr std::string_view kNotLinkedMessage = "This board is not linked to this game server.";

// The options the door is run with besides its configuration file.
inline const std::vector<std::string> kDoorOptions = {"--charset=utf-8"};

// A visitor may be anybody, and the door runs on the web front's own data
// with this security level: no sysop level the door accepts reaches it.
inline constexpr int kVisitorSecurityLevel = -1;
inline constexpr int kVisitorMinutes = 60;

struct NameCheck {
  std::string name;     // the name the visitor plays as, when accepted
  std::string problem;  // what to tell the visitor, when refused
  bool accepted() const { return problem.empty(); }
  bool operator==(const NameCheck&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const NameCheck& check) {
  return out << "{name \"" << check.name << "\", problem \"" << check.problem << "\"}";
}

// Blanks trimmed at both ends and runs of blanks made one, so that two
// names that look alike are one player.
NameCheck CheckVisitorName(std::string_view typed);

// A linked board's caller plays as "name@TAG", within the record's 30
// characters: the board's name under the visitors' rule of characters,
// cut at the end (trailing blanks dropped) so that the whole tag fits.
// No visitor's name holds '@', so a board's caller is never a web
// account, nor the caller of another board of the same name.
NameCheck BoardCallerName(std::string_view typed, std::string_view tag);

// The web server asks the login checker (this program with --check-logins)
// about each visitor's first message, one JSON line per login:
//   {"id": 17, "name": "Ann Lee", "password": "...", "address": "192.0.2.1"}
// where name and password are the fields of the visitor's message as they
// came (absent when the message was no JSON object), with the message's
// "newPlayer": true (a free name is to be claimed: the visitor confirmed
// it) and "newPassword": "..." (to play with from now on) when it had them. The password never
// travels in the socket's URL, which proxies and logs keep, nor in a
// command line or an environment. A login whose visitor has left is
// withdrawn with
//   {"id": 17, "cancel": true}
// and is not answered unless its check had begun. A linked board that
// calls over RLogin from an address it was not added with is asked for
// its secret, which the checker checks against the boards file:
//   {"id": 18, "board": "GOLD", "secret": "...", "address": "192.0.2.9"}
// and answers as a login, with the tag as the name when the secret is
// the board's.
inline constexpr std::size_t kLongestLoginMessage = 1024;
// A request is the visitor's message of at most kLongestLoginMessage bytes
// written again as JSON, with the address: a longer line is no request.
inline constexpr std::size_t kLongestCheckRequest = 8 * 1024;
struct LoginRequest {
  std::string name;      // checked as CheckVisitorName checks it
  std::string password;  // its length checked
  accounts::LoginWish wish;
  std::string problem;   // what to tell the visitor, when refused
  bool accepted() const { return problem.empty(); }
};
struct CheckRequest {
  std::optional<std::uint64_t> id;  // nothing: no request at all, not answered
  std::string address;              // the visitor's, as the server counts it
  std::string board;                // a board's tag: its secret is login.password
  LoginRequest login;
  bool cancel = false;              // the login of this id is withdrawn
};
CheckRequest ParseCheckRequest(std::string_view line);

// The checker's answer, one JSON line:
//   {"id": 17, "result": "play", "name": "Ann Lee", "message": "", "pause": false}
// "result" is "play" (name: the account's name, to play as), "new" (the
// name is free and the login did not say "newPlayer": the visitor is
// asked to confirm, message says so) or "refused" (message: what to tell
// the visitor). pause: the answer was a wrong password, a held name or a
// free one, and the server waits before it tells.
struct CheckAnswer {
  std::uint64_t id = 0;
  bool play = false;
  std::string name;
  std::string message;
  bool pause = false;
  bool newName = false;
};
std::string CheckAnswerLine(const CheckAnswer& answer);

// The first node from 1 to `nodes` that `take` gets; nothing when every
// node is taken.
std::optional<int> ChooseNode(int nodes, const std::function<bool(int)>& take);

// The drop file and the configuration file of one node's call: the door
// serves the caller on standard input and output.
std::string Door32SysText(const std::string& name, int node);
std::string DoorConfigText(const std::string& nodeDirectory, int node);
// A web visitor's terminal is the page's, which takes UTF-8; a board's
// caller's is whatever the board's caller has, which the door asks.
std::vector<std::string> DoorArguments(const std::string& configFile, bool askCharset = false);

inline constexpr int kDefaultClaimsPerDay = 3;
inline constexpr int kMostClaimsPerDay = 10000;

// One visitor's call, or (checkLogins) the login checker the web server
// keeps running beside the calls.
struct SessionSettings {
  std::string directory;  // the web front's door directory
  int nodes = kDefaultNodes;
  std::string door;  // the door's binary; empty: beside this program
  std::string name;  // the visitor, admitted by the checker
  bool checkLogins = false;
  int claimsPerDay = kDefaultClaimsPerDay;  // new names one address may claim a day
  std::string board;  // a linked board's caller: its tag, and name is the board's name for them
  bool operator==(const SessionSettings&) const = default;
};

struct ParsedArguments {
  std::optional<SessionSettings> settings;
  std::string error;  // what was wrong, when there are no settings
};

// A call: --dir DIR --name NAME [--board TAG] [--nodes N] [--door PATH];
// the checker: --check-logins --dir DIR [--accounts-per-day N]; also as
// --dir=DIR and so on. The name must be one CheckVisitorName gives back
// unchanged; with --board it is the board's name for its caller, which
// BoardCallerName makes the name played as (a refusal is the caller's).
ParsedArguments ParseSessionArguments(const std::vector<std::string>& args);

inline constexpr std::string_view kUsage =
    "usage: flintmarlin-web-session --dir DIR --name NAME [--board TAG] [--nodes N] [--door PATH]\n"
    "       flintmarlin-web-session --check-logins --dir DIR [--accounts-per-day N]\n"
    "(the checker reads login requests as JSON lines on standard input and answers each on standard output)";

}  // namespace fm::web
