#include "datafiles/node_lock.h"

#include <cerrno>

#include "base/clock.h"
#include "base/run_time_error.h"
#include "datafiles/store.h"
#include "datafiles/turn_journal.h"
#include "storage/file_checks.h"
#include "storage/files.h"
#include "storage/record_file.h"

namespace fm {

namespace {

// The pause between two looks at a lock: short at first, so a lock that is
// let go a moment later costs little, then a sleep that costs nothing.
int PollPause(int waited) { return waited < kLockQuickPollsMilliseconds ? kLockPollMilliseconds : kLockSlowPollMilliseconds; }

}  // namespace

void NodeLock::Take(DataFile file, LockWait wait) {
  const bool noWait = wait == LockWait::Rebuilding;
  const std::string path = LockFilePath(store_);
  bool announced = false;
  // Measured on the steady clock: the pauses are not all a look takes.
  const long long start = TheClock().SteadyMilliseconds();
  int waited = 0;
  for (;;) {
    int error = 0;
    const bool takeOverStale = noWait || waited >= kLockWaitMilliseconds;
    const LockFile::Attempt attempt = file_.TryTake(path, kLockFileContent, takeOverStale, error);
    if (attempt == LockFile::Attempt::Taken) return;
    if (attempt == LockFile::Attempt::Failed) FileRunTimeError(error, ShownPath(store_, path), true);
    if (attempt == LockFile::Attempt::HeldByLiveNode && policy_) {
      // A live holder is never broken, so the wait has no end of its own:
      // the policy's is the only one.
      try {
        policy_->LiveHolder(store_, file, waited);
      } catch (...) {
        waitAbandoned_ = true;
        throw;
      }
    }
    if (!announced) {
      if (policy_) policy_->Waiting(store_, file, wait);
      announced = true;
    }
    Pause(PollPause(waited));
    waited = static_cast<int>(TheClock().SteadyMilliseconds() - start);
  }
}

void NodeLock::Pause(int milliseconds) {
  if (policy_)
    policy_->Pause(milliseconds);
  else
    TheClock().Delay(milliseconds);
}

void NodeLock::With(DataFile file, const std::function<void()>& body, LockWait wait) {
  const bool taking = depth_ == 0;
  if (taking) Take(file, wait);
  ++depth_;
  try {
    // Before anything is written: what a process that is gone was shown,
    // and did not store, is stored first.
    if (taking) RecoverTurnJournals(store_);
    body();
  } catch (...) {
    if (--depth_ == 0) {
      if (keepFile_) {
        file_.LetGoKeepingFile();
      } else {
        (void)file_.Release();  // the failure being thrown is the one to report
      }
    }
    throw;
  }
  if (--depth_ == 0) {
    if (int error = file_.Release(); error != 0) FileRunTimeError(error, ShownPath(store_, LockFilePath(store_)), true);
  }
}

LockWaitPolicy* NodeLock::SetPolicy(LockWaitPolicy* next) {
  LockWaitPolicy* before = policy_;
  policy_ = next;
  return before;
}

void NodeLock::Reset() {
  if (file_.Held()) (void)file_.Release();  // a reset starts over whatever the old lock did
  depth_ = 0;
  waitAbandoned_ = false;
  keepFile_ = false;
}

LockWaitPolicy* SetLockWaitPolicy(DataStore& store, LockWaitPolicy* policy) { return store.lock.SetPolicy(policy); }
void WithNodeLock(DataStore& store, DataFile file, const std::function<void()>& body, LockWait wait) {
  store.lock.With(file, body, wait);
}
bool NodeLockHeld(const DataStore& store) { return store.lock.Held(); }
bool NodeLockWaitAbandoned(const DataStore& store) { return store.lock.WaitAbandoned(); }
void DataFilesPause(DataStore& store, int milliseconds) { store.lock.Pause(milliseconds); }
void KeepNodeLockFileOnRelease(DataStore& store) { store.lock.KeepFileOnRelease(); }
bool NodeLockKeepsFile(const DataStore& store) { return store.lock.KeepsFileOnRelease(); }

void ReleaseNodeLock(DataStore& store) {
  const std::string path = StorePath(store, kLockFileName);
  if (!FileExistsOnDisk(path)) return;
  bool wasLive = false;
  int error = LockFile::RemoveIfStale(path, wasLive);
  if (error != 0 && error != ENOENT) FileRunTimeError(error, ShownPath(store, path), true);
}

}  // namespace fm
