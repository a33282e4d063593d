#include "door/input.h"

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
#include "door/wait.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr int kTickWaitMilliseconds = 55;
constexpr int kEndMessagePauseMilliseconds = 1000;
constexpr std::string_view kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";

[[noreturn]] void EndCall(std::string_view message, bool pause) {
  DoorGotoXY(1, 23);
  DoorSetColor(kYellow, kBlack);
  DoorWriteLine("");
  DoorWriteLine(message);
  if (pause) Session().platform.Delay(kEndMessagePauseMilliseconds);
  DoorEndProgram(0);
}

}  // namespace

void DoorEndCall(std::string_view message, bool pause) { EndCall(message, pause); }

bool DoorCallGone() { return Session().platform.StopRequested() || (HasRemoteCaller() && !ComCarrier()); }

void DoorEndGoneCall() {
  DoorGuardStop();
  DoorGuardCarrier();
  DoorEndProgram(0);
}

void NoteDoorStart(long secondsAgo) { Session().startSecond = SteadySeconds() - secondsAgo; }

void DoorGuardCarrier(CarrierLossEnd end) {
  if (!HasRemoteCaller() || ComCarrier()) return;
  if (end == CarrierLossEnd::AtOnce) DoorEndProgram(0);
  EndCall(kCarrierLost, false);
}

void DoorGuardStop() {
  if (Session().platform.StopRequested()) DoorEndProgram(0);
}

std::int16_t ElapsedMinutes() { return static_cast<std::int16_t>((SteadySeconds() - Session().startSecond) / 60); }

std::int16_t DoorMinutesLeft() { return static_cast<std::int16_t>(Session().info.MinutesAllowed - ElapsedMinutes()); }

std::uint8_t DoorGetKey() {
  Platform& platform = Session().platform;
  for (;;) {
    DoorStatusBar(false);
    DoorGuardCarrier();
    // A caller who hangs up during the wait is noticed at once: on a
    // socket or pipe nothing else would end this wait.
    DoorWaitFor anyKey;
    anyKey.sysopKey = anyKey.callerKey = true;
    anyKey.stop = anyKey.keyGuards = true;
    anyKey.carrier = HasRemoteCaller();
    DoorWait(anyKey);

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

int ComWaitByte(int seconds) {
  if (!ComCarrier()) DoorEndProgram(0);
  DoorWaitFor byte;
  byte.callerByte = true;
  byte.milliseconds = TicksAsMilliseconds(18L * seconds);
  byte.carrier = true;
  byte.longestLook = kTickWaitMilliseconds;
  switch (DoorWait(byte)) {
    case DoorWaitEnd::Ready:
      return ComReadByte();
    case DoorWaitEnd::CarrierLost:
      DoorEndProgram(0);
    default:
      return -1;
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
