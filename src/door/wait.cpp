#include "door/wait.h"

#include <algorithm>
#include <string_view>

#include "door/caller_keys.h"
#include "door/com.h"
#include "door/input.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr std::string_view kIdleEnd = "Keyboard input time has expired!";
constexpr std::string_view kTimeEnd = "Sorry, your time has expired!";

bool AnythingReady(const DoorWaitFor& what) {
  if (what.sysopKey && Session().platform.KeyPressed()) return true;
  if (what.callerKey && HasRemoteCaller() && CallerKeyWaiting()) return true;
  if (what.callerByte && ComCharReady()) return true;
  return what.ready && what.ready();
}

// The idle minutes of one key wait.
struct IdleMinutes {
  long since = 0;
  int passed = 0;
};

void GuardKeyWait(IdleMinutes& idle) {
  const long now = SteadySeconds();
  if (now - idle.since > kIdleIntervalSeconds) {
    DoorStatusBar(false);
    idle.since = now;
    if (++idle.passed >= kIdleIntervalsToEnd) DoorEndCall(kIdleEnd, true);
  }
  if (DoorMinutesLeft() < 1) DoorEndCall(kTimeEnd, true);
}

// A hold is silence like any other: the idle and time limits end it.
void GuardHeldOutput(long heldSince) {
  std::string_view message;
  if (SteadySeconds() - heldSince > kIdleLimitSeconds)
    message = kIdleEnd;
  else if (DoorMinutesLeft() < 1)
    message = kTimeEnd;
  if (message.empty()) return;
  // The caller would never take the message in: it is the sysop's alone.
  ComDropOutput();
  DoorEndCall(message, true);
}

}  // namespace

long long SteadyMilliseconds() { return Session().platform.SteadyMilliseconds(); }

long SteadySeconds() { return static_cast<long>(SteadyMilliseconds() / 1000); }

DoorWaitEnd DoorWait(const DoorWaitFor& what) {
  Platform& platform = Session().platform;
  const bool forInput = what.sysopKey || what.callerKey || what.callerByte || what.ready;
  const long long start = SteadyMilliseconds();
  IdleMinutes idle{SteadySeconds()};
  for (;;) {
    if (AnythingReady(what)) return DoorWaitEnd::Ready;
    if (what.stop && platform.StopRequested()) return DoorWaitEnd::Stopped;
    if (what.carrier && !ComCarrier()) return DoorWaitEnd::CarrierLost;
    if (what.keyGuards) GuardKeyWait(idle);
    if (what.heldSince >= 0) GuardHeldOutput(what.heldSince);
    const long long now = SteadyMilliseconds();
    long long look = std::max(what.longestLook, 1);
    if (what.milliseconds >= 0) {
      const long long left = start + what.milliseconds - now;
      if (left <= 0) return DoorWaitEnd::Deadline;
      look = std::min(look, left);
    }
    // Every guard of the key wait changes only when the seconds do, so
    // waking there keeps them on time.
    if (what.keyGuards) look = std::min(look, 1000 - now % 1000);
    // Only what arrives meanwhile ends a look: a key that waits unread and
    // is not waited for would otherwise make every look return at once.
    if (forInput) {
      platform.WaitForInput(static_cast<int>(look), WakeFor::NewInput);
    } else {
      platform.Delay(static_cast<int>(look));
    }
  }
}

}  // namespace fm
