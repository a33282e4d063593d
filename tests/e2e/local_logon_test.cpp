// The door as a sysop meets it: a local logon on a terminal, the status
// bar, the hot keys, the idle guard, and the fatal start-up errors as a
// BBS's log receives them. Pauses pass quickly under faketime.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/door_sys.h"
#include "support/pty_session.h"

namespace fm {
namespace {

using test::CapturedRun;
using test::PtySession;
using test::SessionOptions;
using test::TempDir;
namespace keys = test::keys;

constexpr int kTimeout = 20000;
constexpr const char* kName = "Sysop Tester";
constexpr const char* kSquare = "\xE2\x96\xA0";  // 0xFE as the terminal shows it

std::string TextAt(const PtySession& session, int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += session.CellAt(column + i, row).text;
  return text;
}

// The figure after "Time Left :", right-aligned in columns 77 to 79.
int MinutesLeft(const PtySession& session) {
  const std::string text = TextAt(session, 77, 25, 3);
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return -1000;
  }
}

int Count(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    ++count;
  return count;
}

// A game directory of its own: the configuration file and an empty data
// directory.
class LocalGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("game.cfg", "GAP\r\n.\\\r\nLOCAL\r\nlocal test game\r\n0\r\n");
    dir_.Write("data/.keep", "");
  }

  SessionOptions Options(std::string speed = "+0 x20") const {
    SessionOptions options;
    options.program = FM_BINARY;
    options.args = {"game.cfg", "/L"};
    options.workingDirectory = dir_.path();
    if (test::HaveFaketime()) options.faketime = std::move(speed);
    return options;
  }

  // Through the name prompt to the game with the status bar up.
  void LogOn(PtySession& session) {
    ASSERT_TRUE(session.WaitForText(std::string(kSquare) + " Please enter your name: ", kTimeout))
        << session.ScreenDump();
    session.Send(std::string(kName) + "\r");
    ASSERT_TRUE(session.WaitFor([&] { return TextAt(session, 66, 24, 11) == "Time On  : "; }, kTimeout))
        << session.ScreenDump();
  }

  TempDir dir_;
};

TEST_F(LocalGame, AnEmptyNameIsAskedForAgain) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(std::string(kSquare) + " Local Logon", kTimeout)) << session.ScreenDump();
  ASSERT_TRUE(session.WaitForText("Please enter your name: ", kTimeout));
  session.Send("\r");
  ASSERT_TRUE(session.WaitFor([&] { return Count(session.ScreenDump(), "Please enter your name: ") == 2; }, kTimeout))
      << session.ScreenDump();
  session.Send(std::string(kName) + "\r");
  ASSERT_TRUE(session.WaitFor([&] { return TextAt(session, 2, 24, 12) == kName; }, kTimeout)) << session.ScreenDump();
  session.Send(keys::kF9);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

TEST_F(LocalGame, StatusBarShowsTheCallerAndTheTimeInItsColumns) {
  PtySession session(Options());
  LogOn(session);
  const std::string title = "FlintMARLIN  v1.0";
  const int titleColumn = 40 - static_cast<int>(title.size()) / 2;
  auto statusShown = [&] {
    return TextAt(session, 1, 24, 14) == std::string(" ") + kName + " " &&
           TextAt(session, titleColumn, 24, static_cast<int>(title.size())) == title &&
           TextAt(session, 66, 24, 14) == "Time On  :   0" && TextAt(session, 2, 25, 21) == "Security Level: Sysop" &&
           TextAt(session, 33, 25, 15) == "[HOME] For Help" && TextAt(session, 52, 25, 7) == "(LOCAL)" &&
           TextAt(session, 66, 25, 11) == "Time Left :" && MinutesLeft(session) > 0;
  };
  ASSERT_TRUE(session.WaitFor(statusShown, kTimeout)) << session.ScreenDump();
  for (int column : {1, 2, 40, 66, 80}) {
    EXPECT_EQ(session.CellAt(column, 24).PcAttr(), 0x70) << "column " << column;
    EXPECT_EQ(session.CellAt(column, 25).PcAttr(), 0x70) << "column " << column;
  }

  // F7 gives five minutes, F6 takes them back.
  const int minutes = MinutesLeft(session);
  ASSERT_GT(minutes, 0) << session.ScreenDump();
  session.Send(keys::kF7);
  ASSERT_TRUE(session.WaitFor([&] { return MinutesLeft(session) == minutes + 5; }, kTimeout)) << session.ScreenDump();
  session.Send(keys::kF6);
  ASSERT_TRUE(session.WaitFor([&] { return MinutesLeft(session) == minutes; }, kTimeout)) << session.ScreenDump();

  // HOME shows the hot keys, HOME again the caller. The terminal may get a
  // redraw in pieces, so wait for the whole layout before looking closer.
  session.Send(keys::kHome);
  auto helpShown = [&] {
    return TextAt(session, 2, 24, 19) == "[F6] Take 5 Minutes" && TextAt(session, 30, 24, 21) == "[ALT]+[D] Drop To DOS" &&
           TextAt(session, 65, 24, 14) == "[F9] Quit Door" && TextAt(session, 2, 25, 19) == "[F7] Give 5 Minutes" &&
           TextAt(session, 30, 25, 15) == "[F10] Chat Mode";
  };
  ASSERT_TRUE(session.WaitFor(helpShown, kTimeout)) << session.ScreenDump();
  EXPECT_EQ(session.ScreenText(24).find(kName), std::string::npos);
  EXPECT_EQ(session.ScreenText(25).find("Time Left"), std::string::npos);
  session.Send(keys::kHome);
  ASSERT_TRUE(session.WaitFor([&] { return TextAt(session, 2, 24, 12) == kName; }, kTimeout)) << session.ScreenDump();

  session.Send(keys::kF9);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

// The sysop's keys as today's terminals send them, also where terminfo
// does not name them: tmux's Home under TERM=xterm-256color, and F6, F7,
// F9, F10 and Home under TERM=vt100.
TEST_F(LocalGame, SysopKeysInTheirCommonFormsUnderTwoTerminalTypes) {
  for (const char* term : {"xterm-256color", "vt100"}) {
    SCOPED_TRACE(term);
    SessionOptions options = Options();
    options.term = term;
    PtySession session(options);
    LogOn(session);
    auto helpShown = [&] { return TextAt(session, 2, 24, 19) == "[F6] Take 5 Minutes"; };
    auto statusShown = [&] { return TextAt(session, 2, 24, 12) == kName && MinutesLeft(session) > 0; };
    for (const char* home : {"\x1b[1~", "\x1b[H", "\x1bOH", "\x1b[7~"}) {
      SCOPED_TRACE(home + 1);
      session.Send(home);
      ASSERT_TRUE(session.WaitFor(helpShown, kTimeout)) << session.ScreenDump();
      session.Send(home);
      ASSERT_TRUE(session.WaitFor(statusShown, kTimeout)) << session.ScreenDump();
    }
    const int minutes = MinutesLeft(session);
    session.Send("\x1b[18~");  // F7
    ASSERT_TRUE(session.WaitFor([&] { return MinutesLeft(session) == minutes + 5; }, kTimeout)) << session.ScreenDump();
    session.Send("\x1b[17~");  // F6
    ASSERT_TRUE(session.WaitFor([&] { return MinutesLeft(session) == minutes; }, kTimeout)) << session.ScreenDump();
    // Ctrl+F9 is not F9: the call goes on.
    session.Send("\x1b[20;5~");
    session.Pump(300);
    EXPECT_FALSE(session.WaitForExit(0).has_value());
    session.Send("\x1b[21~");  // F10: chat
    ASSERT_TRUE(session.WaitForText("[ Chat Mode ]", kTimeout)) << session.ScreenDump();
    session.Send("\x1b[20~");  // F9
    EXPECT_EQ(session.WaitForExit(kTimeout), 0);
  }
}

// Through the title and the main menu to the play board's prompt.
void ToTheBoard(PtySession& session) {
  ASSERT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
  session.Send(" ");
  ASSERT_TRUE(session.WaitForText("Play Marlin", kTimeout)) << session.ScreenDump();
  session.Send("P");
  ASSERT_TRUE(session.WaitForText("Today's High", kTimeout)) << session.ScreenDump();
  session.Send(" ");
  // The board is drawn and the cursor waits at the prompt.
  ASSERT_TRUE(session.WaitFor(
      [&] { return session.ScreenText(session.CursorPosition().second).find("Your choice : ") != std::string::npos; },
      kTimeout))
      << session.ScreenDump();
  session.Pump(300);
}

// The figure after the board's own "Time Left :" on row 3; -1000 when the
// row does not show one.
int BoardMinutesLeft(const PtySession& session) {
  const std::string row = session.ScreenText(3);
  const std::size_t at = row.find("Time Left : ");
  if (at == std::string::npos) return -1000;
  try {
    return std::stoi(row.substr(at + 12));
  } catch (const std::exception&) {
    return -1000;
  }
}

TEST_F(LocalGame, TheBoardsTimeLeftFollowsF6AndF7AtOnce) {
  PtySession session(Options());
  LogOn(session);
  ASSERT_NO_FATAL_FAILURE(ToTheBoard(session));
  const int minutes = BoardMinutesLeft(session);
  ASSERT_GT(minutes, 0) << session.ScreenDump();
  // Where the caller types: after the prompt. (The status bar's refresh
  // passes the terminal's cursor through other rows on its way back.)
  auto atPrompt = [&] {
    const auto [column, row] = session.CursorPosition();
    return column > 14 && TextAt(session, column - 14, row, 14) == "Your choice : ";
  };

  session.Send(keys::kF7);
  ASSERT_TRUE(session.WaitFor([&] { return BoardMinutesLeft(session) == minutes + 5; }, kTimeout))
      << session.ScreenDump();
  ASSERT_TRUE(session.WaitFor([&] { return MinutesLeft(session) == minutes + 5; }, kTimeout)) << session.ScreenDump();
  // The cursor is back after the prompt, and the board takes keys again.
  EXPECT_TRUE(session.WaitFor(atPrompt, kTimeout)) << session.ScreenDump();
  session.Send(keys::kF6);
  session.Send(keys::kF6);
  ASSERT_TRUE(session.WaitFor([&] { return BoardMinutesLeft(session) == minutes - 5; }, kTimeout))
      << session.ScreenDump();
  session.Send("R");
  ASSERT_TRUE(session.WaitForText("Redraw screen", kTimeout));
  session.Pump(500);
  EXPECT_EQ(BoardMinutesLeft(session), minutes - 5) << session.ScreenDump();
  session.Send(keys::kF9);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

// The bells toggle tells the new state long enough to be read: over a
// second of real time before the sysop menu is drawn over it.
TEST_F(LocalGame, TheBellsToggleShowsItsStateLongEnoughToRead) {
  SessionOptions options = Options();
  options.faketime.clear();
  PtySession session(options);
  LogOn(session);
  ASSERT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
  session.Send(" ");
  ASSERT_TRUE(session.WaitForText("Sysop Menu", kTimeout)) << session.ScreenDump();
  session.Send("S");
  ASSERT_TRUE(session.WaitForText("Turns Per Day", kTimeout)) << session.ScreenDump();
  session.Pump(300);
  for (const char* state : {"Bells Off", "Bells On"}) {
    SCOPED_TRACE(state);
    session.Send("B");
    ASSERT_TRUE(session.WaitForText(state, kTimeout)) << session.ScreenDump();
    const auto shown = std::chrono::steady_clock::now();
    session.WaitFor([&] { return !session.screen().Contains(state); }, kTimeout);
    const auto seen = std::chrono::steady_clock::now() - shown;
    EXPECT_GE(seen, std::chrono::milliseconds(1000));
    ASSERT_TRUE(session.WaitForText("Turns Per Day", kTimeout)) << session.ScreenDump();
    session.Pump(300);
  }
  session.Send(keys::kF9);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

// The name prompt takes what a player's record holds and no more; the
// status bar keeps a blank between the longest name and the title.
TEST_F(LocalGame, TheNamePromptTakesThirtyAndTheStatusBarKeepsTheTitleClear) {
  PtySession session(Options());
  const std::string prompt = std::string(kSquare) + " Please enter your name: ";
  ASSERT_TRUE(session.WaitForText(prompt, kTimeout)) << session.ScreenDump();
  const std::string thirty = "Abcdefghij Klmnopqrst Uvwxyzabc";  // 31 characters
  const std::string typed = thirty + "DEFGH";
  session.Send(typed);
  const std::string kept = thirty.substr(0, 30);
  ASSERT_TRUE(session.WaitFor([&] { return session.screen().Contains(prompt + kept); }, kTimeout))
      << session.ScreenDump();
  session.Pump(300);
  EXPECT_FALSE(session.screen().Contains(kept + "c")) << session.ScreenDump();
  EXPECT_FALSE(session.screen().Contains("DEFGH")) << session.ScreenDump();
  // Backspace still edits within the thirty.
  session.Send("\x7f" "Z\r");
  const std::string title = "FlintMARLIN  v1.0";
  const int titleColumn = 40 - static_cast<int>(title.size()) / 2;
  ASSERT_TRUE(session.WaitFor([&] { return TextAt(session, titleColumn, 24, static_cast<int>(title.size())) == title; },
                              kTimeout))
      << session.ScreenDump();
  ASSERT_TRUE(session.WaitFor([&] { return TextAt(session, 2, 24, 3) == "Abc"; }, kTimeout)) << session.ScreenDump();
  const std::string name = kept.substr(0, 29) + "Z";
  EXPECT_EQ(TextAt(session, 2, 24, titleColumn - 3), name.substr(0, static_cast<std::size_t>(titleColumn - 3)));
  EXPECT_EQ(session.CellAt(titleColumn - 1, 24).text, " ") << session.ScreenText(24);
  // The local logon is the sysop, and the bar says so (its second row may
  // come in a later write than the first).
  EXPECT_TRUE(session.WaitFor([&] { return TextAt(session, 2, 25, 21) == "Security Level: Sysop"; }, kTimeout))
      << session.ScreenText(25);
  session.Send(keys::kF9);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

TEST_F(LocalGame, F9EndsTheCallAtOnce) {
  // Real time: "at once" must not lean on a sped-up clock.
  SessionOptions options = Options();
  options.faketime.clear();
  PtySession session(options);
  LogOn(session);
  session.Send(keys::kF9);
  EXPECT_EQ(session.WaitForExit(5000), 0) << session.ScreenDump();
  EXPECT_EQ(session.output().find("Keyboard input time has expired!"), std::string::npos);
}

TEST_F(LocalGame, AStopSignalEndsTheCallLikeF9) {
  SessionOptions options = Options();
  options.faketime.clear();
  PtySession session(options);
  LogOn(session);
  session.Kill(SIGTERM);
  EXPECT_EQ(session.WaitForExit(5000), 0) << session.ScreenDump();
}

TEST_F(LocalGame, AnIdleCallerIsSentBackAfterThreeMinutes) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  PtySession session(Options("+0 x50"));
  LogOn(session);
  // 183 seconds of the program's clock; well under 10 s of real time.
  const std::string message = "Keyboard input time has expired!";
  ASSERT_EQ(session.WaitForExit(60000), 0) << session.ScreenDump();
  const std::string& output = session.output();
  const std::size_t at = output.find(message);
  ASSERT_NE(at, std::string::npos) << session.ScreenDump();
  // The screen as it stood when the message had been drawn: at the bottom
  // of the game window (its own line end scrolls it up to row 22), at
  // column 1, in yellow on black.
  test::VtermScreen screen;
  screen.Feed(std::string_view(output).substr(0, at + message.size()));
  int row = 0;
  for (int r : {22, 23})
    if (screen.RowText(r).substr(0, message.size()) == message) row = r;
  ASSERT_NE(row, 0) << screen.Text();
  EXPECT_EQ(screen.CellAt(1, row).PcAttr(), 0x0E);
  EXPECT_EQ(screen.RowText(row + 1).find_first_not_of(' '), std::string::npos) << "an empty line after it";
}

TEST_F(LocalGame, AFatalErrorShowsOnTheSysopsTerminal) {
  SessionOptions options = Options();
  options.args.clear();
  PtySession session(options);
  ASSERT_EQ(session.WaitForExit(kTimeout), 0);
  EXPECT_TRUE(session.screen().Contains(std::string(kSquare) +
                                        " ERROR: Config file name not specified on command line!"))
      << session.ScreenDump();
  EXPECT_EQ(session.screen().bells(), 2);
}

// A DOOR.SYS of a local caller, for the cases that get past the drop file.
std::string LocalDoorSys() { return test::DoorSysText({.name = "Irq Tester", .port = "COM0:", .rate = "0"}); }

// The real door started in `dir` with these parameters.
SessionOptions DoorIn(const TempDir& dir, std::vector<std::string> args) {
  SessionOptions options;
  options.program = FM_BINARY;
  options.args = std::move(args);
  options.workingDirectory = dir.path();
  return options;
}

// A DOOR.SYS of a caller on COM1.
std::string RemoteDoorSys() { return test::DoorSysText({.name = "Irq Tester", .rate = "0"}); }

// A caller on standard input and output (as a telnet daemon hands the
// door its terminal): that terminal is the caller's, so no sysop console
// is drawn on it; the caller sees the game's own ANSI stream.
// A BBS that starts its doors in its own directory (WWIV, Mystic): --dir
// names the door's, and the configuration file, the drop-file directory
// on its line 2, the data and the log are all found from there.
TEST(DoorDirectoryOption, TheDoorRunsInItsOwnDirectoryWhereverTheBbsStartsIt) {
  TempDir bbs;
  TempDir door;
  door.Write("game.cfg", "WWIV\r\nnode1\r\nSTDIO\r\n\r\n0\r\n");
  door.Write("node1/chain.txt", "1\nSYSOP\nSam Sysop\n\n35\nM\n      0.00\n12/24/26\n80\n25\n255\n1\n1\n1\n1\n"
                                "   15288.00\n/g/\n/d/\nlog\n38400\r\n1\n");
  door.Write("data/.keep", "");
  SessionOptions options;
  options.program = FM_BINARY;
  options.args = {"game.cfg", "--dir=" + door.path()};
  options.workingDirectory = bbs.path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
  session.Send(" ");
  ASSERT_TRUE(session.WaitForText("Play Marlin", kTimeout)) << session.ScreenDump();
  session.Send("Q");
  ASSERT_TRUE(session.WaitForText("Quit to BBS", kTimeout)) << session.ScreenDump();
  session.Send("Q");
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
  EXPECT_TRUE(std::filesystem::exists(door.File("data/FltMRLIN.Dat"))) << "the player's record in the door's data";
  EXPECT_FALSE(std::filesystem::exists(bbs.File("data")));
  EXPECT_FALSE(std::filesystem::exists(bbs.File("MARLNTOP.ANS")));

  // A directory that cannot be entered is a fatal start-up error, kept in
  // the log of the directory the BBS started the door in.
  SessionOptions missing = options;
  missing.args = {"game.cfg", "--dir=" + door.File("nowhere")};
  CapturedRun run = test::RunCaptured(missing);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find(" ERROR: Unable to enter the door's directory '" + door.File("nowhere") + "'!"),
            std::string::npos)
      << run.err;
}

TEST(CallerOnStandardIo, GetsTheGameAndNoSysopConsole) {
  TempDir dir;
  dir.Write("game.cfg", "GAP\r\ndrop\r\nSTDIO\r\n\r\n0\r\n");
  dir.Write("drop/DOOR.SYS", test::DoorSysText({.name = "Irq Tester"}));
  dir.Write("data/.keep", "");
  SessionOptions options;
  options.program = FM_BINARY;
  options.args = {"game.cfg"};
  options.workingDirectory = dir.path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("v1.0", kTimeout)) << session.ScreenDump();
  session.Pump(300);
  EXPECT_EQ(session.output().find("\x1b[?1049h"), std::string::npos) << "curses took the caller's terminal";
  EXPECT_EQ(session.ScreenDump().find("Time Left"), std::string::npos) << "the status bar is the sysop's alone";
  EXPECT_EQ(session.ScreenDump().find("Irq Tester"), std::string::npos);
  session.Kill(SIGTERM);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
}

struct FatalCase {
  const char* name;
  std::vector<std::string> args;
  const char* config;  // written as game.cfg when not null
  std::string line;    // what follows the two BELs and 0xFE
  const char* who = nullptr;  // how the log names the node; the configuration file when null
};

TEST(FatalStartUpError, TwoBellsTheSquareLineAndExitCodeZero) {
  const FatalCase cases[] = {
      {"no parameter", {}, nullptr, " ERROR: Config file name not specified on command line!"},
      {"unopenable file", {"missing.cfg"}, nullptr, " ERROR: Unable to open file 'missing.cfg'!"},
      {"bad configuration", {"game.cfg"}, "GAP\r\n.\\\r\nLOCAL\r\n\r\nfast\r\n",
       " Error in configuration file 'game.cfg', line 5: the locked port rate is no number (0 when the port is not "
       "locked)!"},
      {"invalid BBS type", {"game.cfg"}, "xyz\r\n.\\\r\nLOCAL\r\n\r\n0\r\n",
       " Error in configuration--invalid BBS type 'XYZ'!"},
      // After the drop file: the node it names.
      {"IRQ 16", {"game.cfg", "16"}, "GAP\r\ndrop\r\nLOCAL\r\n\r\n0\r\n", " ERROR: Invalid Nonstandard IRQ!", "node 0"},
      {"IRQ -1", {"game.cfg", "-1"}, "GAP\r\ndrop\r\nLOCAL\r\n\r\n0\r\n", " ERROR: Invalid Nonstandard IRQ!", "node 0"},
  };
  for (const FatalCase& c : cases) {
    TempDir dir;
    if (c.config) dir.Write("game.cfg", c.config);
    dir.Write("drop/DOOR.SYS", LocalDoorSys());
    dir.Write("data/.keep", "");
    SessionOptions options;
    options.program = FM_BINARY;
    options.args = c.args;
    options.workingDirectory = dir.path();
    CapturedRun run = test::RunCaptured(options, {}, kTimeout);
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.err, "\a\a" + std::string(kSquare) + c.line + "\n") << c.name;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\a'), 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name << ": nothing on standard output, where a caller could be";
    // The log in the door's directory: one stamped line, without the bells.
    const std::string log = dir.Read("flintmarlin.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
    const std::string who = c.who ? c.who : c.args.empty() ? "node ?" : c.args[0];
    EXPECT_NE(log.find(" " + who + ": "), std::string::npos) << c.name << ": " << log;
    EXPECT_NE(log.find(": " + std::string(kSquare) + c.line + "\n"), std::string::npos) << c.name << ": " << log;
    EXPECT_EQ(log.find('\a'), std::string::npos) << c.name;
  }
}

// A FIFO in the log's place (nobody reading it) costs the door nothing: the
// error still reaches standard error and the door ends at once.
TEST(FatalStartUpError, AFifoInTheLogsPlaceDoesNotHoldUpTheDoor) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/flintmarlin.log").c_str(), 0644), 0);
  SessionOptions options;
  options.program = FM_BINARY;
  options.args = {"missing.cfg"};
  options.workingDirectory = dir.path();
  const auto start = std::chrono::steady_clock::now();
  CapturedRun run = test::RunCaptured(options, {}, kTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "\a\a" + std::string(kSquare) + " ERROR: Unable to open file 'missing.cfg'!\n");
}

// The door's own descriptors (its wake pipe is 3 and 4) are never taken for
// the caller's line: FD:3 and FD:4 fail as FD:9 does when nothing was
// inherited there.
TEST(FatalStartUpError, TheDoorsOwnDescriptorsAreNoCallersLine) {
  // Whatever the test runner left open here is not handed on to the door.
  for (int fd = 3; fd < 10; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  for (const char* fd : {"3", "4", "9"}) {
    TempDir dir;
    dir.Write("game.cfg", std::string("GAP\r\ndrop\r\nFD:") + fd + "\r\n\r\n0\r\n");
    dir.Write("drop/DOOR.SYS", RemoteDoorSys());
    dir.Write("data/.keep", "");
    CapturedRun run = test::RunCaptured(DoorIn(dir, {"game.cfg"}), {}, kTimeout);
    EXPECT_EQ(run.exitCode, 0) << fd;
    EXPECT_EQ(run.err, "\a\a" + std::string(kSquare) + " ERROR: Unable to open the caller's line: descriptor " + fd +
                           " is not open!\n")
        << fd;
  }
}

// Under a BBS that hands the door the caller's terminal on all three
// standard descriptors, standard error is the caller's screen: the start-up
// error goes to the log only, and the caller sees nothing of it.
TEST(FatalStartUpError, WithTheCallerOnStandardIoGoesToTheLogAlone) {
  TempDir dir;
  dir.Write("game.cfg", "GAP\r\ndrop\r\nSTDIO\r\n\r\n0\r\n");
  dir.Write("data/.keep", "");
  PtySession session(DoorIn(dir, {"game.cfg"}));
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
  session.Pump(100);
  EXPECT_EQ(session.output().find("not found"), std::string::npos) << session.output();
  EXPECT_EQ(session.output().find('\a'), std::string::npos);
  const std::string log = dir.Read("flintmarlin.log");
  // Node 1 would be a guess: the drop file that names the node is missing.
  EXPECT_NE(log.find(" game.cfg: " + std::string(kSquare) + " ERROR: drop/DOOR.SYS not found!\n"), std::string::npos)
      << log;
}


// The caller on FD:0 (a socket) while standard output and error go to one
// log of the BBS: standard error is not the caller's line, so the sysop's
// line still reaches it.
TEST(FatalStartUpError, WithTheCallerOnDescriptorZeroStillReachesStandardError) {
  TempDir dir;
  dir.Write("game.cfg", "GAP\r\ndrop\r\nFD:0\r\n\r\n0\r\n");
  dir.Write("data/.keep", "");
  const SessionOptions options = DoorIn(dir, {"game.cfg"});
  std::vector<std::string> argv = test::ChildArguments(options);
  std::vector<std::string> env = test::ChildEnvironment(options, false);
  std::vector<char*> argvp, envp;
  for (std::string& a : argv) argvp.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argvp.push_back(nullptr);
  envp.push_back(nullptr);
  int caller[2], log[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller), 0);
  ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(caller[1], 0);
    dup2(log[1], 1);
    dup2(log[1], 2);
    setsid();
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execvpe(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  close(caller[1]);
  close(log[1]);
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{log[0], POLLIN, 0};
    if (poll(&p, 1, kTimeout) <= 0) break;
    const ssize_t n = read(log[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(log[0]);
  close(caller[0]);
  EXPECT_NE(out.find(std::string(kSquare) + " ERROR: drop/DOOR.SYS not found!\n"), std::string::npos) << out;
  EXPECT_NE(dir.Read("flintmarlin.log").find("ERROR: drop/DOOR.SYS not found!"), std::string::npos);
}
}  // namespace
}  // namespace fm
