// The door's one wait: what ends it, the fake platform's wait for new input
// only, and durations on the steady clock while the wall clock jumps.
#include "door/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/caller_keys.h"
#include "door_fixture.h"

namespace fm {
namespace {

using test::DoorFixture;

class DoorWaitTest : public DoorFixture {
 protected:
  long long Since(long long start) const { return platform.steadyMilliseconds - start; }
};

TEST_F(DoorWaitTest, TheFakePlatformWakesForNewInputOnlyWhenAsked) {
  platform.PressKeys("a");  // waits unread from now on
  platform.PressKeys("b", 200);
  const long long start = platform.steadyMilliseconds;
  platform.WaitForInput(500);
  EXPECT_EQ(Since(start), 0);  // any input: the unread key ends it at once
  platform.WaitForInput(500, WakeFor::NewInput);
  EXPECT_EQ(Since(start), 200);  // the next key to come
  platform.WaitForInput(500, WakeFor::NewInput);
  EXPECT_EQ(Since(start), 700);  // nothing more comes
}

// An unread sysop key used to turn these waits into pauses of 10 or 55 ms
// that did not see the caller's byte arrive; now the byte ends each wait
// when it arrives.
TEST_F(DoorWaitTest, AnUnreadSysopKeyDoesNotSlowTheWaitsForTheCaller) {
  const struct {
    const char* wait;
    long arrivesAfter;
    const char* byte;
    std::function<void()> run;
  } cases[] = {
      {"a byte of a key sequence", 3, "x", [] { EXPECT_TRUE(WaitForCallerByte(150)); }},
      {"the ANSI answer", 100, "\x1b", [] { EXPECT_EQ(ComWaitByte(3), 27); }},
      {"output held with XOFF", 3000, "\x11", [] { ComSendByte('z'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    ConnectCaller();
    if (std::string(c.byte) == "\x11") {
      platform.line.Send("\x13");  // the caller holds output; XON ends it
      platform.WaitForInput(10);
    }
    platform.PressKeys("k");
    platform.line.Send(c.byte, c.arrivesAfter);
    const long long start = platform.steadyMilliseconds;
    c.run();
    EXPECT_EQ(Since(start), c.arrivesAfter);
    EXPECT_TRUE(platform.KeyPressed());  // the sysop's key is still there
    platform.ReadKey();
    ComClose();
  }
}

TEST_F(DoorWaitTest, EndsAtTheDeadlineOrOnAStopOrACarrierLoss) {
  ConnectCaller();
  DoorWaitFor byte;
  byte.callerByte = true;
  byte.milliseconds = 1500;
  byte.stop = byte.carrier = true;
  long long start = platform.steadyMilliseconds;
  EXPECT_EQ(DoorWait(byte), DoorWaitEnd::Deadline);
  EXPECT_EQ(Since(start), 1500);
  platform.stopRequested = true;
  EXPECT_EQ(DoorWait(byte), DoorWaitEnd::Stopped);
  platform.stopRequested = false;
  platform.line.carrier = false;
  EXPECT_EQ(DoorWait(byte), DoorWaitEnd::CarrierLost);
  // A pause alone is the platform's delay.
  DoorWaitFor pause;
  pause.milliseconds = 250;
  start = platform.steadyMilliseconds;
  EXPECT_EQ(DoorWait(pause), DoorWaitEnd::Deadline);
  EXPECT_EQ(Since(start), 250);
  ASSERT_FALSE(platform.delays.empty());
  EXPECT_EQ(platform.delays.back(), 250);
}

class WallClockStep : public DoorWaitTest {
 protected:
  void SetUp() override {
    DoorWaitTest::SetUp();
    Session().info.UserName = "Jane Doe";
    Session().info.ProgramTitle = "FlintMARLIN  v1.0";
  }
};

constexpr long kMinute = 60 * 1000;
constexpr long kHour = 60 * kMinute;

const struct WallStep {
  const char* name;
  long by;
} kWallSteps[] = {
    {"daylight saving ends: back an hour", -kHour},
    {"daylight saving begins: forward an hour", kHour},
    {"an NTP step back", -90 * 1000},
    {"an NTP step forward", 90 * 1000},
    {"back across midnight", -11 * kHour},
};

// The call's minutes, the idle limit and the time limit follow the steady
// clock whatever the wall clock does: before, a step back an hour made the
// minutes left about -1,380 (the call's start seemed to lie a day ahead).
TEST_F(WallClockStep, TheCallsMinutesAndLimitsIgnoreTheWallClock) {
  for (const WallStep& step : kWallSteps) {
    SCOPED_TRACE(step.name);
    Session().info.MinutesAllowed = 60;
    NoteDoorStart();
    const long long start = platform.steadyMilliseconds;
    platform.StepWallClockAt(start + 10 * kMinute, step.by);
    // Twenty minutes of a call, a key every 100 s: the minutes left as the
    // status bar shows them and as the call stores them.
    for (int key = 0; key < 12; ++key) platform.PressKeys("x", 100 * 1000);
    for (int key = 0; key < 12; ++key) EXPECT_EQ(DoorGetKey(), 'x');
    EXPECT_EQ(ElapsedMinutes(), 20);
    EXPECT_EQ(DoorMinutesLeft(), 40);
    DoorStatusBar(false);
    EXPECT_EQ(Row(25, 66), "Time Left : 40");
    EXPECT_EQ(Row(24, 66), "Time On  :  20");

    // Silence with a step inside it: the idle limit ends the call at 183 s.
    platform.StepWallClockAt(platform.steadyMilliseconds + 30 * 1000, step.by);
    long long waitStart = platform.steadyMilliseconds;
    auto end = EndOf([] { DoorGetKey(); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(Row(22), "Keyboard input time has expired!");
    EXPECT_GE(Since(waitStart), 183 * 1000 + 1000);
    EXPECT_LT(Since(waitStart), 185 * 1000);

    // Two minutes allowed, the step within them: the time limit ends the
    // call after two minutes, not at once nor an hour late.
    Session().info.MinutesAllowed = 2;
    NoteDoorStart();
    platform.StepWallClockAt(platform.steadyMilliseconds + 30 * 1000, step.by);
    waitStart = platform.steadyMilliseconds;
    platform.PressKeys("y", 45 * 1000);
    platform.PressKeys("z", 45 * 1000);
    EXPECT_EQ(DoorGetKey(), 'y');
    EXPECT_EQ(DoorGetKey(), 'z');
    end = EndOf([] { DoorGetKey(); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(Row(22), "Sorry, your time has expired!");
    EXPECT_GE(Since(waitStart), 120 * 1000);
    EXPECT_LT(Since(waitStart), 122 * 1000);
    platform.Screen().ClearWindow();
  }
}

}  // namespace
}  // namespace fm

