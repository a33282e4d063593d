// Key input and the door's guards on the fake platform's virtual clock.
#include "door/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door_fixture.h"

namespace fm {
namespace {

using test::DoorFixture;

constexpr std::uint8_t kF6 = 0x40;
constexpr std::uint8_t kF7 = 0x41;
constexpr std::uint8_t kF9 = 0x43;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUpArrow = 0x48;

class KeyInput : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    Session().info.UserName = "Jane Doe";
    Session().info.ProgramTitle = "FlintMARLIN  v1.0";
    Session().info.SecurityLevel = 100;
    startMs = platform.clockMilliseconds;
  }
  // Waits for a key that never comes; gives the end and the seconds it took.
  ProgramEnd EndWithoutKey() {
    auto end = EndOf([] { DoorGetKey(); });
    EXPECT_TRUE(end.has_value());
    return end.value_or(ProgramEnd{-1, false, {}, false});
  }
  double SecondsWaited() const { return static_cast<double>(platform.clockMilliseconds - startMs) / 1000.0; }
  // The message is written on row 23 and its line end scrolls it up one row.
  std::string EndMessage() { return Row(22); }
  bool PausedOneSecond() const {
    return std::count(platform.delays.begin(), platform.delays.end(), 1000) == 1;
  }
  long startMs = 0;
};

TEST_F(KeyInput, CarrierLossEndsAtOnceWithoutAPause) {
  ConnectCaller();
  platform.line.carrier = false;
  ProgramEnd end = EndWithoutKey();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_FALSE(end.runTimeError);
  EXPECT_EQ(EndMessage(), "Loss of Carrier Detected!  Returning to BBS!");
  EXPECT_EQ(screen().At(1, 22).attr, 0x0E);
  EXPECT_TRUE(platform.delays.empty());
  EXPECT_LT(SecondsWaited(), 1.0);
}

TEST_F(KeyInput, CarrierIsNotLookedAtOnALocalLogon) {
  platform.ConnectLine();
  platform.line.carrier = false;
  platform.PressKeys("k", 5000);
  EXPECT_EQ(DoorGetKey(), 'k');
}

TEST_F(KeyInput, TimeUsedUpEndsTheCallWhenTheLastMinuteIsGone) {
  Session().info.MinutesAllowed = 1;
  ProgramEnd end = EndWithoutKey();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(EndMessage(), "Sorry, your time has expired!");
  EXPECT_TRUE(PausedOneSecond());
  // Ended within the second in which ElapsedMinutes reached 1 (plus the pause).
  EXPECT_GE(SecondsWaited(), 60.0);
  EXPECT_LT(SecondsWaited(), 62.0);
}

TEST_F(KeyInput, ThreeIdleIntervalsOfMoreThanSixtySecondsEndTheCall) {
  ProgramEnd end = EndWithoutKey();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(EndMessage(), "Keyboard input time has expired!");
  EXPECT_TRUE(PausedOneSecond());
  EXPECT_GE(SecondsWaited(), 183.0 + 1.0);  // 3 x 61 s, then the pause
  EXPECT_LT(SecondsWaited(), 185.0);
  // Waits are a second at most and never spin.
  EXPECT_GE(platform.waits, 183);
  EXPECT_LE(platform.waits, 200);
}

TEST_F(KeyInput, AHotKeyStartsTheIdleCountAfresh) {
  platform.PressExtendedKey(kF7, 150 * 1000);
  ProgramEnd end = EndWithoutKey();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(EndMessage(), "Keyboard input time has expired!");
  EXPECT_GE(SecondsWaited(), 150.0 + 183.0 + 1.0);
  EXPECT_LT(SecondsWaited(), 150.0 + 185.0);
  EXPECT_EQ(Session().info.MinutesAllowed, 65);
}

TEST_F(KeyInput, F6BelowOneMinuteEndsTheCallAtTheNextWait) {
  Session().info.MinutesAllowed = 3;
  platform.PressExtendedKey(kF6, 2000);
  ProgramEnd end = EndWithoutKey();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(Session().info.MinutesAllowed, -2);
  EXPECT_EQ(Row(25, 66), "Time Left : -2");
  EXPECT_EQ(EndMessage(), "Sorry, your time has expired!");
  EXPECT_LT(SecondsWaited(), 4.0);
}

TEST_F(KeyInput, AnArrowKeyIsSwallowed) {
  platform.PressExtendedKey(kUpArrow, 1000);
  platform.PressKeys("x", 1000);
  EXPECT_EQ(DoorGetKey(), 'x');
  EXPECT_FALSE(platform.KeysPending());
}

TEST_F(KeyInput, F9EndsTheCallAtOnceWithoutAMessage) {
  platform.PressExtendedKey(kF9, 1000);
  ProgramEnd end = EndWithoutKey();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(EndMessage(), "");
  EXPECT_TRUE(platform.delays.empty());
}

TEST_F(KeyInput, AStopRequestEndsTheCallLikeF9) {
  platform.stopRequested = true;
  ProgramEnd end = EndWithoutKey();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(EndMessage(), "");
}

// Keys typed before the call was gone wait unread: none is given to the
// game once a stop came or the line is gone; the call ends instead.
TEST_F(KeyInput, KeysTypedBeforeAHangUpOrAStopStartNothing) {
  for (bool stop : {true, false}) {
    Session().output = DoorOutput{};
    ConnectCaller();
    platform.line.Send("g5\r", 0);
    platform.PressKeys("x", 0);
    platform.Advance(10);
    if (stop) {
      platform.stopRequested = true;
    } else {
      platform.line.carrier = false;
    }
    ProgramEnd end = EndWithoutKey();
    EXPECT_EQ(end.exitCode, 0) << stop;
    EXPECT_EQ(EndMessage(), stop ? "" : "Loss of Carrier Detected!  Returning to BBS!");
    platform.stopRequested = false;
    platform.line.carrier = true;
    std::uint8_t buffer[16];
    while (platform.line.Read(buffer, sizeof buffer) > 0) {
    }
    while (platform.KeyPressed()) platform.ReadKey();
  }
}

TEST_F(KeyInput, TheLocalKeyWinsAndCallerBytesComeUnchanged) {
  ConnectCaller();
  platform.line.Send("\x1b", 500);
  platform.PressKeys("L", 500);
  EXPECT_EQ(DoorGetKey(), 'L');
  EXPECT_EQ(DoorGetKey(), 0x1B);
}

TEST_F(KeyInput, StatusBarLayoutLocalAndRemote) {
  DoorStatusBar(true);
  EXPECT_EQ(Row(24, 1, 10), " Jane Doe");
  EXPECT_EQ(Row(24, 32, 48), "FlintMARLIN  v1.0");  // 40 - 17 / 2
  EXPECT_EQ(Row(24, 66), "Time On  :   0");
  EXPECT_EQ(Row(25, 1, 32), " Security Level: 100");
  EXPECT_EQ(Row(25, 33, 51), "[HOME] For Help");
  EXPECT_EQ(Row(25, 52, 65), "(LOCAL)");  // 55 - 7 / 2
  EXPECT_EQ(Row(25, 66), "Time Left : 60");
  EXPECT_EQ(screen().At(80, 25).attr, 0x70);
  Session().info.BaudRate = 2400;
  DoorStatusBar(true);
  EXPECT_EQ(Row(25, 52, 57), "(2400)");
}

TEST_F(KeyInput, StatusBarLeavesTheGameScreenAsItWas) {
  screen().GotoXY(12, 7);
  screen().attr = 0x1E;
  screen().cursorShape = 0x0607;
  DoorStatusBar(false);
  EXPECT_EQ(screen().window(), (Window{1, 1, 80, 23}));
  EXPECT_EQ(screen().WhereX(), 12);
  EXPECT_EQ(screen().WhereY(), 7);
  EXPECT_EQ(screen().attr, 0x1E);
  EXPECT_EQ(screen().cursorShape, 0x0607);
}

TEST_F(KeyInput, AnOverlongNameStopsAtColumn80) {
  Session().info.UserName = std::string(200, 'N');
  DoorStatusBar(true);
  EXPECT_EQ(screen().window(), (Window{1, 1, 80, 23}));
  EXPECT_EQ(Row(25, 1, 17), " Security Level:");  // nothing wrapped or scrolled
}

TEST_F(KeyInput, HomeShowsTheHotKeyHelp) {
  platform.PressExtendedKey(kHome, 1000);
  platform.PressKeys("x", 1000);
  EXPECT_EQ(DoorGetKey(), 'x');
  EXPECT_EQ(Row(24), " [F6] Take 5 Minutes         [ALT]+[D] Drop To DOS              [F9] Quit Door");
  EXPECT_EQ(Row(25), " [F7] Give 5 Minutes         [F10] Chat Mode");
}

TEST_F(KeyInput, TimeOnCountsAcrossMidnight) {
  platform.SetTime(23, 59, 30);
  NoteDoorStart();
  platform.Advance(60 * 1000);
  EXPECT_EQ(platform.Now().hours, 0);
  EXPECT_EQ(ElapsedMinutes(), 1);
  EXPECT_EQ(DoorMinutesLeft(), 59);
  DoorStatusBar(false);
  EXPECT_EQ(Row(24, 66), "Time On  :   1");
  EXPECT_EQ(Row(25, 66), "Time Left : 59");
}

TEST_F(KeyInput, DetectAnsiWaitsThreeSecondsOrSixBelow2400) {
  struct Case {
    std::int32_t rate;
    double seconds;
  };
  for (Case c : {Case{38400, 3.0}, Case{1200, 6.0}}) {
    ConnectCaller(c.rate);
    ClearSent();
    const long before = platform.clockMilliseconds;
    EXPECT_FALSE(DoorDetectAnsi());
    const double waited = static_cast<double>(platform.clockMilliseconds - before) / 1000.0;
    EXPECT_NEAR(waited, c.seconds, 0.2) << c.rate;
    EXPECT_EQ(Sent(), "\x1b[6n\b \b\b \b\b \b\b \b");
    ComClose();
  }
}

TEST_F(KeyInput, DetectAnsiTakesTheAnswerAndThrowsItAway) {
  ConnectCaller();
  platform.line.Send("junk");
  platform.PressKeys("");
  EXPECT_EQ(ComCharReady(), true);
  platform.line.Send("\x1b[12;40R", 400);
  EXPECT_TRUE(DoorDetectAnsi());
  EXPECT_FALSE(ComCharReady());
  // A first byte other than ESC is no ANSI.
  platform.line.Send("X", 100);
  EXPECT_FALSE(DoorDetectAnsi());
}

TEST_F(KeyInput, DetectAnsiIsTrueAtOnceOnALocalLogon) {
  EXPECT_TRUE(DoorDetectAnsi());
  EXPECT_EQ(platform.waits, 0);
}

TEST_F(KeyInput, WaitByteEndsTheProgramWhenTheCarrierGoes) {
  ConnectCaller();
  platform.line.carrier = false;
  auto end = EndOf([] { ComWaitByte(3); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(Row(23), "");
}

}  // namespace
}  // namespace fm
