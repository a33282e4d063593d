// The door's one wait. Every place the door waits (for a key, for a byte of
// the caller's, for the line to take output, for a pause to pass) says
// what ends the wait and which of the call's checks apply meanwhile; the
// loop, the clock and the platform's wait are here. Durations are measured
// on the platform's steady clock, never on the time of day.
#pragma once

namespace fm {

struct DoorWaitFor {
  // What the wait is for; any one that is there ends it as Ready.
  bool sysopKey = false;    // a sysop key waits unread
  bool callerKey = false;   // a key of a remote caller's waits, or a sequence of one has begun
  bool callerByte = false;  // a byte from the caller waits in the receive ring
  bool (*ready)() = nullptr;  // a state of the line that ends the wait (it can take output)
  // The deadline in milliseconds from the wait's start; negative: none.
  long milliseconds = -1;

  // The checks, made before every look.
  bool stop = false;     // a stop request (a signal, F9) ends the wait: Stopped
  bool carrier = false;  // the caller's line has lost carrier: CarrierLost
  // The key wait's: the status bar drawn again after every idle minute,
  // and the call ended after three of them, or when the time is used up.
  bool keyGuards = false;
  // The caller has held output with XOFF since this steady second (see
  // SteadySeconds); the call ends at the idle limit, or when the time is
  // used up. Negative: no hold.
  long heldSince = -1;

  // The longest one look blocks; the next look comes after it.
  int longestLook = 1000;
};

enum class DoorWaitEnd { Ready, Deadline, Stopped, CarrierLost };

// The idle limit of a key wait: the status bar is drawn again after each
// interval, and the call ends after the last. The web front's server backs
// the door up with the same limit (web/server/limits.js, checked by a test).
inline constexpr long kIdleIntervalSeconds = 60;
inline constexpr int kIdleIntervalsToEnd = 3;
inline constexpr long kIdleLimitSeconds = kIdleIntervalSeconds * kIdleIntervalsToEnd;

// Waits as `what` says. Pending output is flushed before every look. With
// nothing to wait for but the deadline it is a plain pause.
DoorWaitEnd DoorWait(const DoorWaitFor& what);

// A budget counted in the PC clock's ticks (about 18.2 a second) as the
// milliseconds of the steady clock that hold that many, rounded up.
constexpr long TicksAsMilliseconds(long ticks) { return (ticks * 10000 + 181) / 182; }

// The steady clock of the call, in milliseconds and in whole seconds.
long long SteadyMilliseconds();
long SteadySeconds();

}  // namespace fm
