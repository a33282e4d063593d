/*
 * Serialises this process's writes with those of other nodes through one lock file. WithNodeLock
 * counts nesting in lockDepth, so just the outermost call takes the lock and gives it back, while
 * a nested call runs its body straight away. TakeLock polls until the lock is taken or an error
 * ends the program, and it tells of a wait once at most.
 */
#include "datafiles/guarded_write.h"

#include "door/door.h"
#include "door/output.h"
#include "door/platform/platform.h"
#include "door/platform/record_file.h"
#include "text/say.h"

namespace fm {

bool RebuildingHighScores = false;

namespace {

LockFile theLock;
int lockDepth = 0;
std::function<void(DataFile)> waitNotice;

void TakeLock(DataFile file) {
  const bool noWait = file == DataFile::HighScores && RebuildingHighScores;
  const bool message = file != DataFile::Players && !noWait;
  const std::string path = LockFilePath();
  bool announced = false;
  int waited = 0;
  for (;;) {
    int error = 0;
    // With pauses of 10 ms, waited reaches 5000 after 500 of them, so a stale lock may be taken
    // over from the 501st try on; noWait allows it from the first.
    const bool takeOverStale = noWait || waited >= kLockWaitMilliseconds;
    switch (theLock.TryTake(path, kLockFileContent, takeOverStale, error)) {
      case LockFile::Attempt::Taken:
        return;
      case LockFile::Attempt::Failed:
        RunTimeError(RunTimeErrorFromErrno(error));
      case LockFile::Attempt::HeldByLiveNode:
      case LockFile::Attempt::Stale:
        break;
    }
    if (waitNotice && !announced) {
      waitNotice(file);
      announced = true;
    } else if (message && !announced) {
      SayBlankLine();
      DoorSetColor(14, 0);
      SayLine(std::string("Waiting to access ") + std::string(DataFileName(file)));
      announced = true;
    }
    ThePlatform().Delay(kLockPollMilliseconds);
    waited += kLockPollMilliseconds;
  }
}

void ReleaseLock() {
  int error = theLock.Release();
  if (error != 0) RunTimeError(RunTimeErrorFromErrno(error));
}

}  // namespace

void SetLockWaitNotice(std::function<void(DataFile)> notice) { waitNotice = std::move(notice); }

bool NodeLockHeld() { return lockDepth > 0; }

void WithNodeLock(DataFile file, const std::function<void()>& body) {
  if (lockDepth == 0) TakeLock(file);
  ++lockDepth;
  try {
    body();
  } catch (...) {
    // The result of this release is dropped, so that the exception already under way is the one
    // that goes on.
    if (--lockDepth == 0) theLock.Release();
    throw;
  }
  if (--lockDepth == 0) ReleaseLock();
}

}  // namespace fm
