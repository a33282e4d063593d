// flintmarlin-admin: the sysop's tool for the game's data, run from a
// shell beside the door, on the door's own data files layer.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fm::admin {

constexpr int kExitDone = 0;
constexpr int kExitProblem = 1;  // a problem found, or a name unknown
constexpr int kExitUsage = 2;
// I/O failures end with the door's run-time error numbers.

// Runs one command line (without the program's name). The caller has set
// up the platform; -C changes the current directory.
int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A name typed in the shell (UTF-8) as the game stores it (CP437); bytes
// that are not UTF-8 are taken as CP437 already.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace fm::admin
