// The tool's commands, each in a file of its own, and what each is handed:
// its words after the command's name, the switches and the two streams.
// The door's directory is the current one.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "admin/admin.h"
#include "datafiles/store.h"

namespace fm::admin {

// Added to a refusal of a command that changes the data files.
inline constexpr const char* kNothingChanged = "; nothing was changed";

struct CommandContext {
  const std::vector<std::string>& args;
  bool json;
  bool yes;  // reset --yes
  std::ostream& out;
  std::ostream& err;
  // The data files of the door's directory, waiting for the node lock as
  // the tool does.
  DataStore& store;
  // Who complains: the program, or the program and a group of commands
  // ("flintmarlin-admin league").
  std::string_view speaker = kProgram;

  // A complaint on standard error, as a line after `speaker` or under
  // --json one JSON object with the words and the exit code. Gives the code.
  int Complain(int code, const std::string& message) const;
  int Refuse(const std::string& why) const { return Complain(kExitUsage, why); }
  int Problem(const std::string& why) const { return Complain(kExitProblem, why); }
  // One line of JSON on standard output.
  void Put(const Json& value) const;
};

using Command = int(const CommandContext&);

Command PlayersCommand;   // players
Command TopCommand;       // top
Command SettingsCommand;  // settings
Command SetCommand;       // set NAME VALUE
Command DeleteCommand;    // delete NAME
Command BulletinCommand;  // bulletin
Command CheckCommand;     // check
Command RepairCommand;    // repair
Command ResetCommand;     // reset [--yes]
Command DailyCommand;     // daily
Command LeagueCommand;    // league SUBCOMMAND ...

// init [DIR] --bbs TYPE --nodes N ...; see init_command.h.
Command InitCommand;

// web list | link NAME | reset-password NAME | delete NAME
Command WebCommand;
inline constexpr const char* kWebSynopsis = "web list | web link NAME | web reset-password NAME | web delete NAME";
inline constexpr const char* kWebSummary =
    "the web front's accounts; link opens a BBS caller's name to the web (a new password is shown once)";

// purge --never-played | --idle-days N
Command PurgeCommand;
inline constexpr const char* kPurgeSynopsis = "purge --never-played | purge --idle-days N";
inline constexpr const char* kPurgeSummary =
    "remove players who never rolled, or who have not played for N days, with their web accounts";

// boards add TAG [--address ADDR]... [--secret] | list | remove TAG
Command BoardsCommand;
inline constexpr const char* kBoardsSynopsis =
    "boards add TAG [--address ADDR]... [--secret] | boards list | boards remove TAG";
inline constexpr const char* kBoardsSummary =
    "the boards linked to the game server (linked-boards.json); --secret reads one line of standard input";
// Where boards add --secret reads its line: standard input unless a test
// sets another.
void SetSecretInput(std::istream* in);

}  // namespace fm::admin
