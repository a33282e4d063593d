// The door runtime's shared record and the ways the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/run_time_error.h"

namespace fm {

// The caller's and the line's data, filled once at start-up.
struct DoorInfo {
  std::string UserName;
  std::string FirstName;
  std::string ProgramTitle;
  std::string Location;
  std::string Phone;
  std::string Alias;
  bool AnsiGraphics = true;
  std::int16_t SecurityLevel = 0;
  std::int32_t BaudRate = 0;  // 0: local logon, nothing goes to the line
  std::int16_t MinutesAllowed = 60;
  std::string ConfigText3;
  std::string ConfigText4;
  std::int32_t LockedRate = 0;
  std::string DropFileDir;  // always ends in a backslash
  bool ErrorCorrecting = false;
  std::int16_t Node = 1;
  // The drop file named the node, so the log can; until then (or with a
  // format that has no node) the log names the configuration file.
  bool NodeKnown = false;
  std::string ConfigFileName;
  std::int16_t NonstandardIrq = 0;
  std::int16_t ComPortNumber = 0;
  // "/L": the person at the sysop's own keyboard typed the name.
  bool LocalLogonByName = false;
};

// The longest name the local logon takes: what a player's record holds.
constexpr std::size_t kLocalLogonNameLength = 30;

// The game's window: rows 1 to 23; rows 24 and 25 of the local console are
// the status bar.
constexpr int kGameWindowBottom = 23;
constexpr int kStatusTop = 24;

// The program's end and run-time errors (ProgramEnd, RunTimeError) are in
// base/run_time_error.h, so that every layer can end the program.
[[noreturn]] void DoorEndProgram(int exitCode);

// A line for the sysop's log, with the date, the time and the node.
void DoorLog(std::string_view text);
// A line for the sysop on the console and standard error, and in the log.
void DoorReport(std::string_view text);
// The lines of a run-time error: "Runtime error N", with what is known of
// the file, and for a data file where the sysop can look further.
void ReportRunTimeError(const ProgramEnd& end);

}  // namespace fm
