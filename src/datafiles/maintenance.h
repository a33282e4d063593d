// Changes to the data files that only the sysop's tool makes: removing a
// player and starting a new game. Each runs whole under the node lock; a
// run-time error names the file it was working on (ProgramEnd::file).
#pragma once

#include <cstdint>
#include <string>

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
DeletedPlayer DeletePlayer(const std::string& name);

// A new game as the monthly rollover starts one: the player file and the
// high-score file erased and the cleared table made anew; the settings and
// the hall of fame stay.
void StartNewGame();

}  // namespace fm
