// Changes to the data files that only the sysop's tool makes: removing
// players and starting a new game. Each runs whole under the node lock; a
// run-time error names the file it was working on (ProgramEnd::file).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"

namespace fm {

struct DeletedPlayer {
  bool found = false;
  PlayerRecord record;        // as it was stored
  std::int32_t place = -1;    // its place in the file, counted from 0
  std::int32_t playersLeft = 0;
};
// Removes the first player whose name is `name` as the game compares names;
// the records after it move up and get their new RecordNumber, and the
// high-score table is made anew. Nothing changes when no player matches.
DeletedPlayer DeletePlayer(DataStore& store, const std::string& name);

struct RemovedPlayers {
  std::vector<PlayerRecord> removed;  // as they were stored
  std::int32_t playersLeft = 0;
};
// Removes every player for whom `remove` gives true, in one replacement of
// the file: the records left move up and get their new RecordNumber, and
// the high-score table is made anew when any went.
RemovedPlayers RemovePlayers(DataStore& store, const std::function<bool(const PlayerRecord&)>& remove);

// A new game as the monthly rollover starts one: the player file and the
// high-score file erased and the cleared table made anew; the settings and
// the hall of fame stay.
void StartNewGame(DataStore& store);

}  // namespace fm
