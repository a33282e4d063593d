// flintmarlin-admin: the sysop's tool for the game's data, run from a
// shell beside the door, on the door's own data files layer.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fm::admin {

// The tool's answers with --json: one object or array a line, keys in the
// order written.
using Json = nlohmann::ordered_json;

inline constexpr const char* kProgram = "flintmarlin-admin";

constexpr int kExitDone = 0;
constexpr int kExitProblem = 1;  // a problem found, or a name unknown
constexpr int kExitUsage = 2;
// I/O failures end with the door's run-time error numbers.

// Runs one command line (without the program's name). The caller has set
// up the platform; -C changes the current directory.
int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A line in the door's log, flintmarlin.log in the current directory (the
// door's), with the time in front, as the door writes its own.
void LogToDoorLog(std::string_view line);

// A name typed in the shell (UTF-8) as the game stores it (CP437); bytes
// that are not UTF-8 are taken as CP437 already.
std::string Utf8ToCp437(std::string_view utf8);

// The day of a Unix time, YYYY-MM-DD in UTC ("?" when there is none).
std::string UtcDay(std::int64_t unixTime);

// A number as the tool writes it: a whole number (in the shortest form's
// digits, within 64 bits) as an integer, any other as a double, one that is
// not finite as null.
Json JsonNumber(double value);
// The compact text of a value; bytes that are not UTF-8 become U+FFFD.
std::string JsonText(const Json& value);

}  // namespace fm::admin
