#include "datafiles/node_lock.h"

#include <cerrno>

#include "datafiles/file_checks.h"
#include "datafiles/turn_journal.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/platform.h"
#include "storage/files.h"
#include "storage/record_file.h"
#include "text/say.h"

namespace fm {

namespace {

LockFile theLock;
int lockDepth = 0;
bool waitAbandoned = false;
bool keepLockFile = false;

// Gives the wait up: the call ends and the write that needed the lock is
// not made (nor any other that would need it), and the log says so.
[[noreturn]] void AbandonWait(DataFile file, std::string_view why, std::string_view toCaller) {
  waitAbandoned = true;
  std::string line = std::string(why) + " while waiting for the node lock " + LockFilePath() + " of a live node: " +
                     std::string(DataFileName(file)) + " was not written.";
  // The turns shown are kept: the holder of the lock, or whoever takes
  // it next, stores them.
  if (HasRecordedTurns()) line += " The turns shown are kept in " + TurnJournalPath() + " for the next node to store.";
  DoorLog(line);
  if (toCaller.empty()) DoorEndProgram(0);
  DoorEndCall(toCaller, true);
}

// The pause between two looks at a lock: short at first, so a lock that is
// let go a moment later costs little, then a sleep that costs nothing.
int PollPause(int waited) { return waited < kLockQuickPollsMilliseconds ? kLockPollMilliseconds : kLockSlowPollMilliseconds; }

std::function<void(DataFile)> waitNotice;

void TakeLock(DataFile file, LockWait wait) {
  const bool noWait = wait == LockWait::Rebuilding;
  const bool message = file != DataFile::Players && !noWait;
  const std::string path = LockFilePath();
  Platform& platform = ThePlatform();
  bool announced = false;
  int waited = 0;
  for (;;) {
    int error = 0;
    const bool takeOverStale = noWait || waited >= kLockWaitMilliseconds;
    const LockFile::Attempt attempt = theLock.TryTake(path, kLockFileContent, takeOverStale, error);
    if (attempt == LockFile::Attempt::Taken) return;
    if (attempt == LockFile::Attempt::Failed) FileRunTimeError(error, path, true);
    if (attempt == LockFile::Attempt::HeldByLiveNode && !waitNotice) {
      // A live holder is never broken, so the wait has no end of its own:
      // the end of this call, or a minute, ends it. (The sysop's tool, with
      // a notice of its own, waits for as long as the sysop lets it.)
      if (platform.StopRequested()) AbandonWait(file, "Stopped by a signal or F9", {});
      if (doorInfo.BaudRate != 0 && !ComCarrier()) AbandonWait(file, "The caller hung up", {});
      if (waited >= kLockGiveUpMilliseconds) AbandonWait(file, "Gave up after 60 seconds", kGameBusyText);
    }
    if (waitNotice && !announced) {
      waitNotice(file);
      announced = true;
    } else if (message && !announced) {
      SayBlankLine();
      DoorSetColor(kYellow, kBlack);
      SayLine(std::string("Waiting to access ") + std::string(DataFileName(file)));
      announced = true;
    }
    const int pause = PollPause(waited);
    platform.Delay(pause);
    waited += pause;
  }
}

void ReleaseLock() {
  int error = theLock.Release();
  if (error != 0) FileRunTimeError(error, LockFilePath(), true);
}

}  // namespace

void SetLockWaitNotice(std::function<void(DataFile)> notice) { waitNotice = std::move(notice); }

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
  waitNotice = nullptr;
  waitAbandoned = false;
  keepLockFile = false;
}

void KeepNodeLockFileOnRelease() { keepLockFile = true; }

void WithNodeLock(DataFile file, const std::function<void()>& body, LockWait wait) {
  const bool taking = lockDepth == 0;
  if (taking) TakeLock(file, wait);
  ++lockDepth;
  try {
    // Before anything is written: what a process that is gone was shown,
    // and did not store, is stored first.
    if (taking) RecoverTurnJournals();
    body();
  } catch (...) {
    if (--lockDepth == 0) {
      if (keepLockFile) {
        theLock.LetGoKeepingFile();
      } else {
        theLock.Release();
      }
    }
    throw;
  }
  if (--lockDepth == 0) ReleaseLock();
}

}  // namespace fm
