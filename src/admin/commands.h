// What a command of the tool kept in a file of its own is handed: its
// words after the command's name, the --json switch and the two streams.
// The door's directory is the current one.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace fm {
struct DataStore;
}  // namespace fm

namespace fm::admin {

struct CommandIo {
  const std::vector<std::string>& args;
  bool json;
  std::ostream& out;
  std::ostream& err;
  // The data files of the door's directory.
  DataStore& store;
};

// web list | link NAME | reset-password NAME | delete NAME
int WebCommand(const CommandIo& io);
inline constexpr const char* kWebSynopsis = "web list | web link NAME | web reset-password NAME | web delete NAME";
inline constexpr const char* kWebSummary =
    "the web front's accounts; link opens a BBS caller's name to the web (a new password is shown once)";

// purge --never-played | --idle-days N
int PurgeCommand(const CommandIo& io);
inline constexpr const char* kPurgeSynopsis = "purge --never-played | purge --idle-days N";
inline constexpr const char* kPurgeSummary =
    "remove players who never rolled, or who have not played for N days, with their web accounts";

// boards add TAG [--address ADDR]... [--secret] | list | remove TAG
int BoardsCommand(const CommandIo& io);
inline constexpr const char* kBoardsSynopsis =
    "boards add TAG [--address ADDR]... [--secret] | boards list | boards remove TAG";
inline constexpr const char* kBoardsSummary =
    "the boards linked to the game server (linked-boards.json); --secret reads one line of standard input";
// Where boards add --secret reads its line: standard input unless a test
// sets another.
void SetSecretInput(std::istream* in);

}  // namespace fm::admin
