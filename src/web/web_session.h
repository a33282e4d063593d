// What the web front's session program decides, apart from doing it: the
// visitor's name and password from the login message, the node a visitor
// gets, and the files that start the door for that node. The program that
// does the work (the login, locks, the door's process, signals) is
// session_os.cpp.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fm::web {

inline constexpr int kDefaultNodes = 8;
inline constexpr int kMostNodes = 99;
inline constexpr std::size_t kLongestName = 30;

inline constexpr std::string_view kBusyMessage = "All nodes are busy, try again soon.";
inline constexpr std::string_view kNoNameMessage = "Please give your name to play.";
inline constexpr std::string_view kBadNameMessage =
    "A name is 1 to 30 letters, digits, blanks and . , - _ ' ! ?";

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

// The first message of a visitor's socket, one line of JSON:
//   {"name": "Ann Lee", "password": "..."}
// The password never travels in the socket's URL, which proxies and logs
// keep.
inline constexpr std::size_t kLongestLoginMessage = 1024;
struct LoginRequest {
  std::string name;      // checked as CheckVisitorName checks it
  std::string password;  // its length checked
  std::string problem;   // what to tell the visitor, when refused
  bool accepted() const { return problem.empty(); }
};
LoginRequest ParseLoginMessage(std::string_view line);

// The first node from 1 to `nodes` that `take` gets; nothing when every
// node is taken.
std::optional<int> ChooseNode(int nodes, const std::function<bool(int)>& take);

// The drop file and the configuration file of one node's call: the door
// serves the caller on standard input and output.
std::string Door32SysText(const std::string& name, int node);
std::string DoorConfigText(const std::string& nodeDirectory, int node);
std::vector<std::string> DoorArguments(const std::string& configFile);

inline constexpr int kDefaultClaimsPerDay = 3;
inline constexpr int kMostClaimsPerDay = 10000;

struct SessionSettings {
  std::string directory;  // the web front's door directory
  int nodes = kDefaultNodes;
  std::string door;  // the door's binary; empty: beside this program
  int claimsPerDay = kDefaultClaimsPerDay;  // new names one address may claim a day
  bool operator==(const SessionSettings&) const = default;
};

struct ParsedArguments {
  std::optional<SessionSettings> settings;
  std::string error;  // what was wrong, when there are no settings
};

// --dir DIR [--nodes N] [--door PATH] [--accounts-per-day N], also as
// --dir=DIR and so on.
ParsedArguments ParseSessionArguments(const std::vector<std::string>& args);

inline constexpr std::string_view kUsage =
    "usage: flintmarlin-web-session --dir DIR [--nodes N] [--door PATH] [--accounts-per-day N]\n"
    "(the visitor's login is the first line on standard input; REMOTE_ADDR names the visitor's address)";

}  // namespace fm::web
