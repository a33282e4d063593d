// The Linux platform on a real pseudo-terminal: the sysop's screen as a
// terminal shows it, keys through terminfo, the shell, stop signals.
// Each case runs the platform in a forked child on the terminal.
#include "platform/posix/linux_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "base/cp437.h"
#include "support/pty_session.h"

namespace fm {
namespace {

using test::PtySession;
using test::SessionOptions;
using test::TempDir;

constexpr int kTimeout = 10000;

void Show(Console& console, int column, int row, std::string_view text, std::uint8_t attr = 0x07) {
  for (char c : text) console.Put(column++, row, Cell{static_cast<std::uint8_t>(c), attr});
}

// The next sysop key; -1 when a stop was requested first.
int WaitKey(Platform& p) {
  while (!p.KeyPressed()) {
    if (p.StopRequested()) return -1;
    p.WaitForInput(1000);
  }
  return p.ReadKey();
}

SessionOptions Terminal(const std::string& term = "xterm-256color") {
  SessionOptions options;
  options.term = term;
  return options;
}

class SysopScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(SysopScreen, ShowsEveryGlyphEveryColourAndTheCursor) {
  PtySession session(Terminal(GetParam()), [] {
    LinuxPlatform p;
    p.OpenSysopTerminal();
    if (!p.HasSysopTerminal()) return 3;
    Console& c = p.Screen();
    for (int i = 0; i < 256; ++i) c.Put(1 + i % 64, 1 + i / 64, Cell{static_cast<std::uint8_t>(i), 0x07});
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        c.Put(1 + fg, 6 + bg, Cell{'X', static_cast<std::uint8_t>(bg << 4 | fg)});
    c.Put(1, 15, Cell{'B', 0x8E});
    c.Put(2, 15, Cell{'B', 0xF1});
    Show(c, 1, 25, "READY");
    c.GotoXY(10, 20);
    p.Flush();
    if (WaitKey(p) != 'h') return 4;
    c.cursorShape = 0x2000;
    Show(c, 1, 25, "HIDDEN");
    p.Flush();
    if (WaitKey(p) != 'q') return 5;
    p.CloseSysopTerminal();
    return 0;
  });
  ASSERT_TRUE(session.WaitForText("READY", kTimeout)) << session.ScreenDump();
  for (int i = 0; i < 256; ++i) {
    test::ScreenCell cell = session.CellAt(1 + i % 64, 1 + i / 64);
    char32_t expected = kCp437Unicode[i];
    EXPECT_EQ(cell.character, expected) << "byte " << std::hex << i;
  }
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      test::ScreenCell cell = session.CellAt(1 + fg, 6 + bg);
      EXPECT_EQ(cell.text, "X");
      EXPECT_EQ(cell.PcAttr(), bg << 4 | fg) << "fg " << fg << " bg " << bg;
    }
  EXPECT_EQ(session.CellAt(1, 15).PcAttr(), 0x8E);
  EXPECT_EQ(session.CellAt(2, 15).PcAttr(), 0xF1);
  EXPECT_EQ(session.CursorPosition(), std::make_pair(10, 20));
  EXPECT_TRUE(session.screen().CursorVisible());
  session.Send("h");
  ASSERT_TRUE(session.WaitForText("HIDDEN", kTimeout));
  EXPECT_FALSE(session.screen().CursorVisible());
  session.Send("q");
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SysopScreen, ::testing::Values("xterm-256color", "xterm"));

// A key that waits unread ends a wait for any input at once, and not a
// wait for new input, which the next key ends.
TEST(SysopTerminal, AWaitForNewInputIsNotEndedByAnUnreadKey) {
  PtySession session(Terminal(), [] {
    LinuxPlatform p;
    p.OpenSysopTerminal();
    if (!p.HasSysopTerminal()) return 3;
    Show(p.Screen(), 1, 25, "READY");
    p.Flush();
    while (!p.KeyPressed()) p.WaitForInput(1000);
    long long start = p.SteadyMilliseconds();
    p.WaitForInput(2000);
    if (p.SteadyMilliseconds() - start > 500) return 4;
    start = p.SteadyMilliseconds();
    p.WaitForInput(700, WakeFor::NewInput);
    if (p.SteadyMilliseconds() - start < 600) return 5;  // the unread key did not end it
    Show(p.Screen(), 1, 25, "WAITING");
    p.Flush();
    start = p.SteadyMilliseconds();
    p.WaitForInput(20000, WakeFor::NewInput);
    if (p.SteadyMilliseconds() - start > 15000) return 6;  // the next key ended it
    if (p.ReadKey() != 'a' || p.ReadKey() != 'b') return 7;
    p.CloseSysopTerminal();
    return 0;
  });
  ASSERT_TRUE(session.WaitForText("READY", kTimeout)) << session.ScreenDump();
  session.Send("a");
  ASSERT_TRUE(session.WaitForText("WAITING", kTimeout)) << session.ScreenDump();
  session.Send("b");
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

TEST(SysopTerminal, SaysSoWhenTooSmallAndDrawsOnceLargeEnough) {
  SessionOptions options = Terminal();
  options.rows = 20;
  options.columns = 70;
  PtySession session(options, [] {
    LinuxPlatform p;
    p.OpenSysopTerminal();
    Show(p.Screen(), 1, 25, "BOTTOM ROW");
    Show(p.Screen(), 71, 1, "RIGHT");
    p.Flush();
    return WaitKey(p) == 'q' ? 0 : 4;
  });
  ASSERT_TRUE(session.WaitForText("Terminal too small: FlintMARLIN needs 80 by 25", kTimeout))
      << session.ScreenDump();
  EXPECT_FALSE(session.screen().Contains("BOTTOM ROW"));
  session.Resize(25, 80);
  ASSERT_TRUE(session.WaitForText("BOTTOM ROW", kTimeout)) << session.ScreenDump();
  EXPECT_FALSE(session.screen().Contains("too small"));
  EXPECT_EQ(session.ScreenText(1).substr(70, 5), "RIGHT");
  session.Send("q");
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

TEST(SysopTerminal, KeysArriveInThePcForm) {
  TempDir dir;
  std::string file = dir.File("keys");
  PtySession session(Terminal(), [file] {
    LinuxPlatform p;
    p.OpenSysopTerminal();
    Show(p.Screen(), 1, 1, "READY");
    p.Flush();
    std::string got;
    for (;;) {
      int key = WaitKey(p);
      if (key < 0 || key == 'x') break;
      got += static_cast<char>(key);
      Show(p.Screen(), 1, 2, "GOT " + std::to_string(got.size()));
      p.Flush();
    }
    std::ofstream(file, std::ios::binary) << got;
    return 0;
  });
  ASSERT_TRUE(session.WaitForText("READY", kTimeout));
  // Sent one at a time, as a sysop types them; the count shows each was taken.
  const struct {
    std::string_view keys;
    std::string expected;
  } steps[] = {
      {test::keys::kF9, std::string("\0\x43", 2)},   {test::keys::kF6, std::string("\0\x40", 2)},
      {test::keys::kF7, std::string("\0\x41", 2)},   {test::keys::kF10, std::string("\0\x44", 2)},
      {test::keys::kHome, std::string("\0\x47", 2)}, {test::keys::kAltD, std::string("\0\x20", 2)},
      {test::keys::kUp, std::string("\0\x48", 2)},   {test::keys::kLeft, std::string("\0\x4B", 2)},
      {"a", "a"},                                     {"\r", "\r"},
      {"\x7f", "\b"},                                 {"\x03", "\x03"},
      {test::keys::kEsc, "\x1b"},                     {"\xc3\xa9", "\x82"},
  };
  std::string expected;
  for (const auto& step : steps) {
    session.Send(step.keys);
    expected += step.expected;
    ASSERT_TRUE(session.WaitForText("GOT " + std::to_string(expected.size()), kTimeout))
        << "after " << expected.size() << " bytes\n"
        << session.ScreenDump();
  }
  session.Send("x");
  ASSERT_EQ(session.WaitForExit(kTimeout), 0);
  EXPECT_EQ(dir.Read("keys"), expected);
}

TEST(SysopTerminal, ReportedLinesShowOnTheConsoleAndReachStandardErrorAfterwards) {
  PtySession session(Terminal(), [] {
    LinuxPlatform p;
    p.OpenSysopTerminal();
    p.ReportLine("\a\a\xFE Run-time error 101");
    if (p.Screen().At(1, 1).character != 0xFE || p.Screen().bellCount != 2) return 3;
    if (WaitKey(p) != 'q') return 4;
    p.CloseSysopTerminal();
    return 0;
  });
  ASSERT_TRUE(session.WaitForText("\xE2\x96\xA0 Run-time error 101", kTimeout)) << session.ScreenDump();
  EXPECT_EQ(session.screen().bells(), 2) << "one beep for each BEL";
  std::size_t before = session.output().size();
  session.Send("q");
  ASSERT_EQ(session.WaitForExit(kTimeout), 0);
  // Standard error is the same terminal: the line comes once curses has let go.
  EXPECT_NE(session.output().find("\a\a\xE2\x96\xA0 Run-time error 101\r\n", before), std::string::npos);
  EXPECT_EQ(session.screen().bells(), 4);
  EXPECT_TRUE(session.screen().Contains("\xE2\x96\xA0 Run-time error 101"));
}

TEST(SysopTerminal, ShellRunsAndTheScreenComesBack) {
  TempDir dir;
  dir.Write("shell.sh", "#!/bin/sh\necho IN THE SHELL\nread answer\necho \"$answer\" > answer\n");
  chmod(dir.File("shell.sh").c_str(), 0755);
  SessionOptions options = Terminal();
  options.env = {{"COMSPEC", dir.File("shell.sh")}};
  std::string cwd = dir.path();
  PtySession session(options, [cwd] {
    if (chdir(cwd.c_str()) != 0) return 2;
    LinuxPlatform p;
    p.OpenSysopTerminal();
    Show(p.Screen(), 5, 5, "BEFORE THE SHELL", 0x1E);
    p.Flush();
    if (WaitKey(p) != 's') return 3;
    p.RunCommandInterpreter();
    Show(p.Screen(), 5, 6, "BACK");
    p.Flush();
    return WaitKey(p) == 'q' ? 0 : 4;
  });
  ASSERT_TRUE(session.WaitForText("BEFORE THE SHELL", kTimeout));
  session.Send("s");
  ASSERT_TRUE(session.WaitForText("IN THE SHELL", kTimeout)) << session.ScreenDump();
  session.Send("typed in the shell\r");
  ASSERT_TRUE(session.WaitForText("BACK", kTimeout)) << session.ScreenDump();
  EXPECT_TRUE(session.screen().Contains("BEFORE THE SHELL"));
  EXPECT_FALSE(session.screen().Contains("IN THE SHELL"));
  EXPECT_EQ(session.CellAt(5, 5).PcAttr(), 0x1E);
  EXPECT_EQ(dir.Read("answer"), "typed in the shell\n");
  session.Send("q");
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

// A caller's line over a pipe, as far as waiting on it goes.
class PipeLine : public Line {
 public:
  explicit PipeLine(int fd, bool carrierFollowsEnd) : fd_(fd), carrierFollowsEnd_(carrierFollowsEnd) {}
  int PollFd() const override { return fd_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    ssize_t n = read(fd_, buffer, size);
    if (n == 0 && carrierFollowsEnd_) carrier_ = false;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  bool Write(const std::uint8_t*, std::size_t) override { return true; }
  bool CarrierDetect() override { return carrier_; }
  bool ClearToSend() override { return true; }
  void SetModemControl(bool, bool) override {}
  void SetLineFormat(long, int, int, int) override {}

 private:
  int fd_;
  bool carrierFollowsEnd_;
  bool carrier_ = true;
};

class GoneCaller : public ::testing::TestWithParam<bool> {};

// However the line reports its end, a wait after the caller has gone still
// blocks for its timeout instead of returning at once, again and again.
TEST_P(GoneCaller, DoesNotTurnWaitsIntoASpin) {
  const bool carrierFollowsEnd = GetParam();
  PtySession session(Terminal(), [carrierFollowsEnd] {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    LinuxPlatform p;
    SetPlatform(&p);
    PipeLine line(fds[0], carrierFollowsEnd);
    p.Link().Attach(&line);
    close(fds[1]);  // the caller hangs up
    for (int i = 0; i < 3; ++i) p.WaitForInput(10);  // the end is noticed
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) p.WaitForInput(100);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    p.Link().Attach(nullptr);
    SetPlatform(nullptr);
    return ms.count() >= 450 ? 0 : 3;
  });
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, GoneCaller, ::testing::Bool());

class UnusableTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(UnusableTerminal, LeavesTheDoorHeadless) {
  PtySession session(Terminal(GetParam()), [] {
    LinuxPlatform p;
    p.OpenSysopTerminal();
    if (p.HasSysopTerminal()) return 3;
    p.Screen().Write('x');
    p.Flush();
    p.ReportLine("headless report");
    return p.KeyPressed() ? 4 : 0;
  });
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
  EXPECT_TRUE(session.screen().Contains("headless report"));
}

INSTANTIATE_TEST_SUITE_P(Terms, UnusableTerminal, ::testing::Values("dumb", "no-such-terminal"));

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, WakesAWaitAndAPause) {
  PtySession session(Terminal(), [] {
    LinuxPlatform p;
    p.OpenSysopTerminal();
    Show(p.Screen(), 1, 1, "WAITING");
    p.Flush();
    auto start = std::chrono::steady_clock::now();
    p.WaitForInput(60000);
    if (!p.StopRequested()) return 3;
    p.Delay(60000);  // a stop during a pause ends it too
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    return seconds.count() < 30 ? 42 : 5;
  });
  ASSERT_TRUE(session.WaitForText("WAITING", kTimeout));
  session.Kill(GetParam());
  // The second signal ends the pause that follows the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<int> code;
  while (!(code = session.WaitForExit(200)) && std::chrono::steady_clock::now() < deadline)
    session.Kill(GetParam());
  EXPECT_EQ(code, 42);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

}  // namespace
}  // namespace fm

namespace fm {
namespace {

// Nodes started in the same moment (web tabs opened at once) must not share
// their dice: each call's seed comes from the system's random source, not
// from the time of day that both read alike.
TEST(RandomSource, SeedsOfOneMomentDiffer) {
  LinuxPlatform first, second;
  std::set<std::uint32_t> seeds;
  for (int i = 0; i < 8; ++i) {
    seeds.insert(first.RandomSeed());
    seeds.insert(second.RandomSeed());
  }
  EXPECT_GE(seeds.size(), 15u);
}

}  // namespace
}  // namespace fm
