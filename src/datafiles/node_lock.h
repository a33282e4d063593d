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
// After the first half second a waiting node looks only every 100 ms.
constexpr int kLockQuickPollsMilliseconds = 500;
constexpr int kLockSlowPollMilliseconds = 100;
// A live holder is never broken; after a minute the call ends instead.
constexpr int kLockGiveUpMilliseconds = 60000;
constexpr std::string_view kGameBusyText = "The game is busy on another node, please try again later!";

std::string LockFilePath();

// How a lock that another node made is met.
enum class LockWait {
  Normal,
  // RebuildHighScores storing its table: a stale lock is taken over at
  // once, a live one waited for without a message.
  Rebuilding,
};

// Takes the lock for a write of `file` (silent for the player file, else
// with "Waiting to access <name>" when it has to wait), runs `body` and
// releases the lock, also when `body` ends the program. Failing to make or
// delete the lock file is a run-time error. While it waits, a stop request
// or the caller's hang-up ends the call, and so does a live holder after a
// minute (the caller is told the game is busy); the write is then not made.
void WithNodeLock(DataFile file, const std::function<void()>& body, LockWait wait = LockWait::Normal);
bool NodeLockHeld();
// Start-up: deletes a lock file left behind by a node that is gone. A lock
// that a live node holds at this moment is left alone.
void ReleaseNodeLock();
// True once a wait for the lock was given up because the call ended: what
// needed the lock was not written, and nothing more is to be.
bool NodeLockWaitAbandoned();

// A program without a caller (the sysop's tool) says it is waiting in its
// own way: when set, this is called once at the start of every wait for
// any file, in place of the caller's "Waiting to access" line.
void SetLockWaitNotice(std::function<void(DataFile)> notice);

// The call is ending with a write half made: the lock file is left in
// place when the lock is let go, so that no node writes before whoever
// takes it over has finished that write (see turn_journal.h).
void KeepNodeLockFileOnRelease();

// Not held, not nested, no notice of its own, no wait abandoned.
void ResetNodeLockState();

}  // namespace fm
