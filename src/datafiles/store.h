// The data files of one door directory and what a program knows of them
// while it works on them: the folder, this program's hold on the node lock
// and the policy of its waits, the high-score ranking, the turn journal and
// the last lenient write that failed. Every operation of the data files
// takes the store it works on. A program makes one for its run (the door in
// its GameState, the sysop's tool, the login checker), a test one of its
// own; two stores in one process are two strangers, as two nodes are.
#pragma once

#include <string>

#include "datafiles/node_lock.h"
#include "datafiles/ranking.h"
#include "datafiles/turn_journal.h"

namespace fm {

struct DataStore {
  // `root` is the door directory, which holds data/ and the bulletin.
  explicit DataStore(std::string rootFolder = ".") : root(std::move(rootFolder)), lock(*this) {}
  DataStore(const DataStore&) = delete;
  DataStore& operator=(const DataStore&) = delete;

  std::string root;
  NodeLock lock;
  HighScoreRanking ranking;
  TurnJournal journal;
  // The errno of the last lenient write (settings, hall of fame) that
  // failed since ForgetLostWrites, or 0.
  int lastLostWrite = 0;
};

}  // namespace fm
