// The node lock around writes of the data files. The lock is exclusive:
// the lock file is made only when absent, and the node that made it holds
// an fcntl write lock on it meanwhile. A node that finds the lock waits
// for it to go, at most 5 seconds; a lock still there after that is taken
// over only when no live node holds it. Taking the lock again while this
// node holds it just nests.
#pragma once

#include <functional>
#include <string_view>

#include "base/clock.h"
#include "datafiles/datafiles.h"
#include "storage/record_file.h"

namespace fm {

struct DataStore;

// The lock file and its content.
constexpr std::string_view kLockFileName = "data/busy.$$$";
constexpr std::string_view kLockFileContent = "BUSY BUSY BUSY\r\n";
constexpr int kLockWaitMilliseconds = 5000;
constexpr int kLockPollMilliseconds = 10;
// After the first half second a waiting node looks only every 100 ms.
constexpr int kLockQuickPollsMilliseconds = 500;
constexpr int kLockSlowPollMilliseconds = 100;
// A live holder is never broken; after a minute the door's policy ends the
// call instead, with this line to the caller.
constexpr int kLockGiveUpMilliseconds = 60000;
constexpr std::string_view kGameBusyText = "The game is busy on another node, please try again later!";

std::string LockFilePath(const DataStore& store);

// How a lock that another node made is met.
enum class LockWait {
  Normal,
  // RebuildHighScores storing its table: a stale lock is taken over at
  // once, a live one waited for without a message.
  Rebuilding,
};

// How a program meets a wait for the lock: the door tells the caller and
// ends the call on a hang-up, a stop or after a minute; the sysop's tool
// says so on standard error and waits as long as the sysop lets it. The
// program hands its policy in with SetLockWaitPolicy; without one a wait
// is silent and has no end of its own.
class LockWaitPolicy {
 public:
  virtual ~LockWaitPolicy() = default;
  // Once, at the start of a wait for the lock to write `file`, after the
  // first look at a live holder.
  virtual void Waiting(const DataStore& store, DataFile file, LockWait wait) = 0;
  // At every look while a node that is alive holds the lock, `waited`
  // milliseconds into the wait. May end the program (throw ProgramEnd):
  // the write that needed the lock is then not made, and
  // NodeLockWaitAbandoned says so from then on.
  virtual void LiveHolder(const DataStore& store, DataFile file, int waitedMilliseconds) = 0;
  // Every pause of the data files' waits (between two looks at the lock,
  // for a dying node's journal). The door's goes through its own wait.
  virtual void Pause(int milliseconds) { TheClock().Delay(milliseconds); }
};

// This node's hold on the lock: whether and how deep it holds it, the
// policy of its waits, and whether a wait was given up. One in each store;
// the functions below are its operations.
class NodeLock {
 public:
  // The lock of `store`, whose journals it recovers whenever it is taken.
  explicit NodeLock(DataStore& store) : store_(store) {}
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  // Takes the lock for a write of `file`, runs `body` and releases the
  // lock, also when `body` ends the program. Failing to make or delete the
  // lock file is a run-time error. While it waits for a node that holds
  // the lock, the policy hears of it (see LockWaitPolicy); a lock left by a
  // node that is gone is taken over after 5 seconds. Taking it again while
  // held just nests.
  void With(DataFile file, const std::function<void()>& body, LockWait wait = LockWait::Normal);
  bool Held() const { return depth_ > 0; }
  // True once the policy gave a wait for the lock up (the call ended): what
  // needed the lock was not written, and nothing more is to be.
  bool WaitAbandoned() const { return waitAbandoned_; }
  // The policy in use (not owned; nullptr: none); gives the one before.
  LockWaitPolicy* SetPolicy(LockWaitPolicy* policy);
  // A pause of a wait of the data files, as the policy makes it (without
  // one, the clock's delay).
  void Pause(int milliseconds);
  // Not held, not nested, no wait abandoned. The policy stays.
  void Reset();
  // The call is ending with a write half made: the lock file is left in
  // place when the lock is let go, so that no node writes before whoever
  // takes it over has finished that write (see turn_journal.h).
  void KeepFileOnRelease() { keepFile_ = true; }
  bool KeepsFileOnRelease() const { return keepFile_; }

 private:
  void Take(DataFile file, LockWait wait);

  DataStore& store_;
  LockFile file_;
  int depth_ = 0;
  bool waitAbandoned_ = false;
  bool keepFile_ = false;
  LockWaitPolicy* policy_ = nullptr;
};

LockWaitPolicy* SetLockWaitPolicy(DataStore& store, LockWaitPolicy* policy);
void WithNodeLock(DataStore& store, DataFile file, const std::function<void()>& body, LockWait wait = LockWait::Normal);
bool NodeLockHeld(const DataStore& store);
bool NodeLockWaitAbandoned(const DataStore& store);
void DataFilesPause(DataStore& store, int milliseconds);
void KeepNodeLockFileOnRelease(DataStore& store);
// A write was left half made (see KeepFileOnRelease): nothing more may be
// written in this call.
bool NodeLockKeepsFile(const DataStore& store);

// Start-up: deletes a lock file left behind by a node that is gone. A lock
// that a live node holds at this moment is left alone.
void ReleaseNodeLock(DataStore& store);

}  // namespace fm
