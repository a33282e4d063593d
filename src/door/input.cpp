#include "door/input.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "door/caller_keys.h"
#include "door/chat.h"
#include "door/com.h"
#include "door/door.h"
#include "door/multitasker.h"
#include "door/output.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr long kSecondsPerDay = 86400;
constexpr long kIdleIntervalSeconds = 60;
constexpr int kIdleIntervalsToEnd = 3;
constexpr int kMaxWaitMilliseconds = 1000;
constexpr int kTickWaitMilliseconds = 55;
constexpr int kEndMessagePauseMilliseconds = 1000;
constexpr std::uint16_t kHiddenCursor = 0x2000;
constexpr std::uint8_t kStatusAttr = 0x70;
constexpr int kStatusBottom = 25;

enum ScanCode : std::uint8_t {
  kAltD = 0x20,
  kF6 = 0x40,
  kF7 = 0x41,
  kF9 = 0x43,
  kF10 = 0x44,
  kHome = 0x47,
};

long startTime = 0;
bool statusBarHelp = false;
std::optional<std::uint16_t> keptCursorShape;

long NowSeconds() { return ThePlatform().Now().SecondsSinceMidnight(); }

// Milliseconds to the next whole second of the clock. Every guard of the
// wait changes only when the seconds do, so waking there keeps them on time.
int MillisecondsToNextSecond() {
  int hundredths = std::clamp(ThePlatform().Now().hundredths, 0, 99);
  return std::min(kMaxWaitMilliseconds, 1000 - hundredths * 10);
}

[[noreturn]] void EndCall(std::string_view message, bool pause) {
  DoorGotoXY(1, 23);
  DoorSetColor(kYellow, kBlack);
  DoorWriteLine("");
  DoorWriteLine(message);
  if (pause) ThePlatform().Delay(kEndMessagePauseMilliseconds);
  DoorEndProgram(0);
}

// Writes text into the status rows at (column, row) of the two-row window,
// straight into the cells; nothing goes past column 80.
void PutStatusText(int column, int row, std::string_view text) {
  Console& screen = ThePlatform().Screen();
  column = std::max(column, 1);
  for (char c : text) {
    if (column > kScreenColumns) break;
    screen.Put(column++, kStatusTop + row - 1, Cell{static_cast<std::uint8_t>(c), kStatusAttr});
  }
}

std::string RightAligned3(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%3d", value);
  return buffer;
}

void DrawStatusLayout() {
  const std::string& title = doorInfo.ProgramTitle;
  PutStatusText(2, 1, doorInfo.UserName + " ");
  PutStatusText(40 - static_cast<int>(title.size() / 2), 1, title);
  PutStatusText(66, 1, "Time On  : " + RightAligned3(ElapsedMinutes()));
  PutStatusText(2, 2, "Security Level: " + std::to_string(doorInfo.SecurityLevel));
  PutStatusText(33, 2, "[HOME] For Help");
  const std::string rate =
      doorInfo.BaudRate == 0 ? std::string("(LOCAL)") : "(" + std::to_string(doorInfo.BaudRate) + ")";
  PutStatusText(55 - static_cast<int>(rate.size() / 2), 2, rate);
  PutStatusText(66, 2, "Time Left :" + RightAligned3(DoorMinutesLeft()));
}

void DrawHelpLayout() {
  PutStatusText(2, 1, "[F6] Take 5 Minutes");
  PutStatusText(30, 1, "[ALT]+[D] Drop To DOS");
  PutStatusText(65, 1, "[F9] Quit Door");
  PutStatusText(2, 2, "[F7] Give 5 Minutes");
  PutStatusText(30, 2, "[F10] Chat Mode");
}

void ChangeMinutesAllowed(int delta) {
  doorInfo.MinutesAllowed = static_cast<std::int16_t>(doorInfo.MinutesAllowed + delta);
  DoorStatusBar(false);
}

bool CallerByteWaiting() { return doorInfo.BaudRate != 0 && CallerKeyWaiting(); }

}  // namespace

void DoorEndCall(std::string_view message, bool pause) { EndCall(message, pause); }

bool DoorCallGone() { return ThePlatform().StopRequested() || (doorInfo.BaudRate != 0 && !ComCarrier()); }

void DoorEndGoneCall() {
  if (ThePlatform().StopRequested()) DoorEndProgram(0);
  EndCall("Loss of Carrier Detected!  Returning to BBS!", false);
}

void SetDoorStartTime(long secondsSinceMidnight) { startTime = secondsSinceMidnight; }

void ResetDoorInput() {
  startTime = 0;
  statusBarHelp = false;
  keptCursorShape.reset();
  ResetCallerKeys();
}

long SecondsBetween(long reference, long now) {
  return now >= reference ? now - reference : now + kSecondsPerDay - reference;
}

long MillisecondsOfDay() {
  const TimeOfDay now = ThePlatform().Now();
  return now.SecondsSinceMidnight() * 1000 + now.hundredths * 10;
}

long MillisecondsSince(long millisecondsOfDay) {
  const long elapsed = MillisecondsOfDay() - millisecondsOfDay;
  return elapsed < 0 ? elapsed + kSecondsPerDay * 1000 : elapsed;
}

std::int16_t ElapsedMinutes() { return static_cast<std::int16_t>(SecondsBetween(startTime, NowSeconds()) / 60); }

std::int16_t DoorMinutesLeft() { return static_cast<std::int16_t>(doorInfo.MinutesAllowed - ElapsedMinutes()); }

void DoorStatusBar(bool clear) {
  Console& screen = ThePlatform().Screen();
  if (!keptCursorShape) keptCursorShape = screen.cursorShape;
  screen.cursorShape = kHiddenCursor;

  const int column = screen.WhereX();
  const int row = screen.WhereY();
  const std::uint8_t attr = screen.attr;

  screen.SetWindow(1, kStatusTop, kScreenColumns, kStatusBottom);
  screen.attr = kStatusAttr;
  if (clear) screen.ClearWindow();
  if (statusBarHelp)
    DrawHelpLayout();
  else
    DrawStatusLayout();

  screen.SetWindow(1, 1, kScreenColumns, kGameWindowBottom);
  screen.GotoXY(column, row);
  screen.attr = attr;
  screen.cursorShape = *keptCursorShape;
}

std::uint8_t ReadLocalKey() {
  Platform& platform = ThePlatform();
  const std::uint8_t key = platform.ReadKey();
  if (key != 0) return key;
  const std::uint8_t scan = platform.KeyPressed() ? platform.ReadKey() : 0;
  switch (scan) {
    case kAltD:
      DoorDosShell();
      break;
    case kF6:
      ChangeMinutesAllowed(-5);
      break;
    case kF7:
      ChangeMinutesAllowed(5);
      break;
    case kF9:
      DoorEndProgram(0);
    case kF10:
      if (!InChat) DoorChat();
      break;
    case kHome:
      statusBarHelp = !statusBarHelp;
      DoorStatusBar(true);
      break;
    default:
      break;
  }
  return 0;
}

std::uint8_t DoorGetKey() {
  Platform& platform = ThePlatform();
  for (;;) {
    long ref = NowSeconds();
    DoorStatusBar(false);
    int idle = 0;
    if (doorInfo.BaudRate != 0 && !ComCarrier()) EndCall("Loss of Carrier Detected!  Returning to BBS!", false);

    while (!platform.KeyPressed() && !CallerByteWaiting()) {
      // A stop signal ends the call as the sysop's F9 does.
      if (platform.StopRequested()) DoorEndProgram(0);
      // A caller who hangs up during the wait is noticed at once: on a
      // socket or pipe nothing else would end this wait.
      if (doorInfo.BaudRate != 0 && !ComCarrier()) EndCall("Loss of Carrier Detected!  Returning to BBS!", false);
      const long now = NowSeconds();
      if (SecondsBetween(ref, now) > kIdleIntervalSeconds) {
        DoorStatusBar(false);
        ref = now;
        if (++idle >= kIdleIntervalsToEnd) EndCall("Keyboard input time has expired!", true);
      }
      if (DoorMinutesLeft() < 1) EndCall("Sorry, your time has expired!", true);
      if (MultitaskerKind() != 0) MultitaskerRelease();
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
  Platform& platform = ThePlatform();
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
  if (doorInfo.BaudRate == 0) return true;
  while (ComCarrier() && ComCharReady()) ComReadByte();
  DoorWrite("\x1b[6n\b \b\b \b\b \b\b \b");
  const int c = ComWaitByte(doorInfo.BaudRate < 2400 ? 6 : 3);
  if (c != 27) return false;
  while (ComCarrier()) {
    if (ComWaitByte(1) == -1) break;
  }
  return true;
}

}  // namespace fm
