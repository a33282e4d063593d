// The data files of one door directory and what a program knows of them
// while it works on them: the folder, this program's hold on the node lock
// and the policy of its waits, the high-score ranking, the turn journal,
// the last lenient write that failed, and where the sysop's log goes. Every operation of the data files
// takes the store it works on. A program makes one for its run (the door in
// its GameState, the sysop's tool, the login checker), a test one of its
// own; two stores in one process are two strangers, as two nodes are.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "datafiles/node_lock.h"
#include "datafiles/ranking.h"
#include "datafiles/turn_journal.h"
#include "storage/files.h"

namespace fm {

struct DataStore {
  // `root` is the door directory, which holds data/ ("" or ".": the
  // current directory; paths in it are then given as they always were).
  explicit DataStore(std::string rootFolder = ".") : root(std::move(rootFolder)), lock(*this) {}
  DataStore(const DataStore&) = delete;
  DataStore& operator=(const DataStore&) = delete;

  std::string root;
  // Its files' names as last found in another letter case.
  DosNameCache names;
  NodeLock lock;
  HighScoreRanking ranking;
  TurnJournal journal;
  // The errno of the last lenient write (settings, hall of fame) that
  // failed since ForgetLostWrites, or 0.
  int lastLostWrite = 0;
  // Lines for the sysop's log (a write that failed, turns kept for later):
  // the door writes them into its log, the sysop's tool onto standard
  // error; without a sink they go nowhere.
  std::function<void(std::string_view)> log;

  void Log(std::string_view line) const {
    if (log) log(line);
  }
};

}  // namespace fm
