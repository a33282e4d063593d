// The node lock around writes of the data files. The lock is exclusive:
// the lock file is made only when absent, and the node that made it holds
// an fcntl write lock on it meanwhile. A node that finds the lock waits
// for it to go, at most 5 seconds; a lock still there after that is taken
// over only when no live node holds it. Taking the lock again while this
// node holds it just nests.
#pragma once

#include <functional>
#include <string_view>

#include "datafiles/datafiles.h"

namespace fm {

// The lock file and its content.
constexpr std::string_view kLockFileName = "data/busy.$$$";
constexpr std::string_view kLockFileContent = "BUSY BUSY BUSY\r\n";
constexpr int kLockWaitMilliseconds = 5000;
constexpr int kLockPollMilliseconds = 10;

std::string LockFilePath();

// True while RebuildHighScores stores its table: a lock met then is taken
// over at once when stale, and waited for without a message when live.
extern bool RebuildingHighScores;

// Takes the lock for a write of `file` (silent for the player file, else
// with "Waiting to access <name>" when it has to wait), runs `body` and
// releases the lock, also when `body` ends the program. Failing to make or
// delete the lock file is a run-time error.
void WithNodeLock(DataFile file, const std::function<void()>& body);
bool NodeLockHeld();

// A program without a caller (the sysop's tool) says it is waiting in its
// own way: when set, this is called once at the start of every wait for
// any file, in place of the caller's "Waiting to access" line.
void SetLockWaitNotice(std::function<void(DataFile)> notice);

}  // namespace fm
