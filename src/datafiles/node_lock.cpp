#include "datafiles/node_lock.h"

#include <cerrno>

#include "base/clock.h"
#include "base/run_time_error.h"
#include "storage/file_checks.h"
#include "storage/files.h"
#include "storage/record_file.h"

namespace fm {

namespace {

LockFile theLock;
int lockDepth = 0;
bool waitAbandoned = false;
LockWaitPolicy* policy = nullptr;

// The pause between two looks at a lock: short at first, so a lock that is
// let go a moment later costs little, then a sleep that costs nothing.
int PollPause(int waited) { return waited < kLockQuickPollsMilliseconds ? kLockPollMilliseconds : kLockSlowPollMilliseconds; }

void TakeLock(DataFile file, LockWait wait) {
  const bool noWait = wait == LockWait::Rebuilding;
  const std::string path = LockFilePath();
  bool announced = false;
  int waited = 0;
  for (;;) {
    int error = 0;
    const bool takeOverStale = noWait || waited >= kLockWaitMilliseconds;
    const LockFile::Attempt attempt = theLock.TryTake(path, kLockFileContent, takeOverStale, error);
    if (attempt == LockFile::Attempt::Taken) return;
    if (attempt == LockFile::Attempt::Failed) FileRunTimeError(error, path, true);
    if (attempt == LockFile::Attempt::HeldByLiveNode && policy) {
      // A live holder is never broken, so the wait has no end of its own:
      // the policy's is the only one.
      try {
        policy->LiveHolder(file, waited);
      } catch (...) {
        waitAbandoned = true;
        throw;
      }
    }
    if (!announced) {
      if (policy) policy->Waiting(file, wait);
      announced = true;
    }
    const int pause = PollPause(waited);
    TheClock().Delay(pause);
    waited += pause;
  }
}

void ReleaseLock() {
  int error = theLock.Release();
  if (error != 0) FileRunTimeError(error, LockFilePath(), true);
}

}  // namespace

LockWaitPolicy* SetLockWaitPolicy(LockWaitPolicy* next) {
  LockWaitPolicy* before = policy;
  policy = next;
  return before;
}

bool NodeLockHeld() { return lockDepth > 0; }

void ReleaseNodeLock() {
  if (!FileExists(kLockFileName)) return;
  bool wasLive = false;
  const std::string path = ResolveDosPath(kLockFileName);
  int error = LockFile::RemoveIfStale(path, wasLive);
  if (error != 0 && error != ENOENT) FileRunTimeError(error, path, true);
}

bool NodeLockWaitAbandoned() { return waitAbandoned; }

void ResetNodeLockState() {
  if (theLock.Held()) theLock.Release();
  lockDepth = 0;
  waitAbandoned = false;
}

void WithNodeLock(DataFile file, const std::function<void()>& body, LockWait wait) {
  if (lockDepth == 0) TakeLock(file, wait);
  ++lockDepth;
  try {
    body();
  } catch (...) {
    if (--lockDepth == 0) theLock.Release();
    throw;
  }
  if (--lockDepth == 0) ReleaseLock();
}

}  // namespace fm
