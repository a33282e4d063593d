#include "game/lock_wait.h"

#include <string>
#include <string_view>
#include <utility>

#include "datafiles/datafiles.h"
#include "datafiles/store.h"
#include "datafiles/turn_journal.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/session.h"
#include "door/wait.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace fm {

namespace {

class DoorLockWaitPolicy final : public LockWaitPolicy {
 public:
  void Waiting(const DataStore&, DataFile file, LockWait wait) override {
    if (file == DataFile::Players || wait == LockWait::Rebuilding) return;
    ShowWaitingFor(DataFileName(file));
  }

  void LiveHolder(const DataStore& store, DataFile file, int waited) override {
    if (Session().platform.StopRequested()) GiveUp(store, file, "Stopped by a signal or F9", {});
    if (!callerGone && HasRemoteCaller() && !ComCarrier()) GiveUp(store, file, "The caller hung up", {});
    if (waited >= kLockGiveUpMilliseconds) GiveUp(store, file, "Gave up after 60 seconds", kGameBusyText);
  }

  void Pause(int milliseconds) override {
    DoorWaitFor pause;
    pause.milliseconds = milliseconds;
    DoorWait(pause);
  }

  bool callerGone = false;

 private:
  // The call ends and the write that needed the lock is not made (nor any
  // other that would need it), and the log says so.
  [[noreturn]] static void GiveUp(const DataStore& store, DataFile file, std::string_view why, std::string_view toCaller) {
    std::string line = std::string(why) + " while waiting for the node lock " + ShownPath(store, LockFilePath(store)) +
                       " of a live node: " + ShownPath(store, DataFilePath(store, file)) + " was not written.";
    // The turns shown are kept: the holder of the lock, or whoever takes
    // it next, stores them.
    if (HasRecordedTurns(store)) line += " The turns shown are kept in " + ShownPath(store, TurnJournalPath(store)) + " for the next node to store.";
    DoorLog(line);
    if (toCaller.empty()) DoorEndProgram(0);
    DoorEndCall(toCaller, true);
  }
};

DoorLockWaitPolicy& ThePolicy() {
  static DoorLockWaitPolicy policy;
  return policy;
}

}  // namespace

LockWaitPolicy& DoorLockWait() { return ThePolicy(); }

void UseDoorWays(DataStore& store) {
  SetLockWaitPolicy(store, &DoorLockWait());
  store.log = [](std::string_view line) { DoorLog(line); };
}

LockWaitsOutlastTheCaller::LockWaitsOutlastTheCaller() : before_(std::exchange(ThePolicy().callerGone, true)) {}
LockWaitsOutlastTheCaller::~LockWaitsOutlastTheCaller() { ThePolicy().callerGone = before_; }

}  // namespace fm
