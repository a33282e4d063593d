#include "door/input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "door/caller_keys.h"
#include "door/com.h"
#include "door/door.h"
#include "door/hot_keys.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr long kSecondsPerDay = 86400;
constexpr long kIdleIntervalSeconds = 60;
constexpr int kIdleIntervalsToEnd = 3;
constexpr int kMaxWaitMilliseconds = 1000;
constexpr int kTickWaitMilliseconds = 55;
constexpr int kEndMessagePauseMilliseconds = 1000;
constexpr std::string_view kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";

// Milliseconds to the next whole second of the clock. Every guard of the
// wait changes only when the seconds do, so waking there keeps them on time.
int MillisecondsToNextSecond() {
  int hundredths = std::clamp(Session().platform.Now().hundredths, 0, 99);
  return std::min(kMaxWaitMilliseconds, 1000 - hundredths * 10);
}

[[noreturn]] void EndCall(std::string_view message, bool pause) {
  DoorGotoXY(1, 23);
  DoorSetColor(kYellow, kBlack);
  DoorWriteLine("");
  DoorWriteLine(message);
  if (pause) Session().platform.Delay(kEndMessagePauseMilliseconds);
  DoorEndProgram(0);
}

bool CallerByteWaiting() { return HasRemoteCaller() && CallerKeyWaiting(); }

}  // namespace

void DoorEndCall(std::string_view message, bool pause) { EndCall(message, pause); }

bool DoorCallGone() { return Session().platform.StopRequested() || (HasRemoteCaller() && !ComCarrier()); }

void DoorEndGoneCall() {
  DoorGuardStop();
  DoorGuardCarrier();
  DoorEndProgram(0);
}

void SetDoorStartTime(long secondsSinceMidnight) { Session().startTime = secondsSinceMidnight; }

void DoorGuardCarrier(CarrierLossEnd end) {
  if (!HasRemoteCaller() || ComCarrier()) return;
  if (end == CarrierLossEnd::AtOnce) DoorEndProgram(0);
  EndCall(kCarrierLost, false);
}

void DoorGuardStop() {
  if (Session().platform.StopRequested()) DoorEndProgram(0);
}

long NowSeconds() { return Session().platform.Now().SecondsSinceMidnight(); }

long SecondsBetween(long reference, long now) {
  return now >= reference ? now - reference : now + kSecondsPerDay - reference;
}

long MillisecondsOfDay() {
  const TimeOfDay now = Session().platform.Now();
  return now.SecondsSinceMidnight() * 1000 + now.hundredths * 10;
}

long MillisecondsSince(long millisecondsOfDay) {
  const long elapsed = MillisecondsOfDay() - millisecondsOfDay;
  return elapsed < 0 ? elapsed + kSecondsPerDay * 1000 : elapsed;
}

std::int16_t ElapsedMinutes() { return static_cast<std::int16_t>(SecondsBetween(Session().startTime, NowSeconds()) / 60); }

std::int16_t DoorMinutesLeft() { return static_cast<std::int16_t>(Session().info.MinutesAllowed - ElapsedMinutes()); }

std::uint8_t DoorGetKey() {
  Platform& platform = Session().platform;
  for (;;) {
    long ref = NowSeconds();
    DoorStatusBar(false);
    int idle = 0;
    DoorGuardCarrier();

    while (!platform.KeyPressed() && !CallerByteWaiting()) {
      DoorGuardStop();
      // A caller who hangs up during the wait is noticed at once: on a
      // socket or pipe nothing else would end this wait.
      DoorGuardCarrier();
      const long now = NowSeconds();
      if (SecondsBetween(ref, now) > kIdleIntervalSeconds) {
        DoorStatusBar(false);
        ref = now;
        if (++idle >= kIdleIntervalsToEnd) EndCall("Keyboard input time has expired!", true);
      }
      if (DoorMinutesLeft() < 1) EndCall("Sorry, your time has expired!", true);
      platform.WaitForInput(MillisecondsToNextSecond());
    }

    // Keys typed before a hang-up or a stop wait unread: none of them
    // starts anything once the call is gone.
    if (DoorCallGone()) DoorEndGoneCall();
    if (platform.KeyPressed()) {
      const std::uint8_t key = ReadLocalKey();
      if (key != 0) return key;
      continue;  // a hot key or an ignored extended key: start afresh
    }
    if (std::optional<std::uint8_t> key = ReadCallerKey()) {
      if (DoorCallGone()) DoorEndGoneCall();
      return *key;
    }
    // The caller's bytes were a terminal key that means nothing here.
  }
}

void DoorGuardHeldOutput(long heldSinceSeconds) {
  std::string_view message;
  if (SecondsBetween(heldSinceSeconds, NowSeconds()) > kIdleIntervalSeconds * kIdleIntervalsToEnd)
    message = "Keyboard input time has expired!";
  else if (DoorMinutesLeft() < 1)
    message = "Sorry, your time has expired!";
  if (message.empty()) return;
  // The caller would never take the message in: it is the sysop's alone.
  ComDropOutput();
  EndCall(message, true);
}

int ComWaitByte(int seconds) {
  Platform& platform = Session().platform;
  int budget = 18 * seconds;
  std::uint16_t lastTick = platform.Ticks();
  for (;;) {
    if (!ComCarrier()) DoorEndProgram(0);
    if (ComCharReady()) return ComReadByte();
    const std::uint16_t tick = platform.Ticks();
    // Each tick that passed counts, even when one wait spans several.
    budget -= static_cast<std::uint16_t>(tick - lastTick);
    lastTick = tick;
    if (budget <= 0) return -1;
    // A sysop key that waits unread would end WaitForInput at once, so
    // then the wait is a plain pause.
    if (platform.KeyPressed())
      platform.Delay(kTickWaitMilliseconds);
    else
      platform.WaitForInput(kTickWaitMilliseconds);
  }
}

bool DoorDetectAnsi() {
  if (!HasRemoteCaller()) return true;
  while (ComCarrier() && ComCharReady()) ComReadByte();
  DoorWrite("\x1b[6n\b \b\b \b\b \b\b \b");
  const int c = ComWaitByte(Session().info.BaudRate < 2400 ? 6 : 3);
  if (c != 27) return false;
  while (ComCarrier()) {
    if (ComWaitByte(1) == -1) break;
  }
  return true;
}

}  // namespace fm
