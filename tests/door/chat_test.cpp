// The sysop's chat (split screen and running text) and the sysop's shell,
// on the fake platform.
#include "door/chat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "support/pty_session.h"
#include "door/output.h"
#include "platform/fake/fake_platform.h"
#include "support/door_test.h"

namespace fm {
namespace {

constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kAltD = 0x20;
constexpr std::uint8_t kF6 = 0x40;

// The screen as the last shell from inside a chat found it: a shell keeps
// the screen it interrupts in the session's shell screen.
ScreenCopy snapshot{};
int snapshots = 0;
// What the caller had been sent when the shell started.
std::string callerAtShell;

void TakeSnapshot(FakePlatform& platform) {
  snapshot = Session().chat.shellScreen;
  platform.Flush();
  callerAtShell = platform.line.sent;
  ++snapshots;
}

std::string RowOf(const ScreenCopy& copy, int row, int first = 1, int last = kScreenColumns) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text.push_back(static_cast<char>(copy[(row - 1) * kScreenColumns + column - 1].character));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::uint8_t AttrOf(const ScreenCopy& copy, int column, int row) {
  return copy[(row - 1) * kScreenColumns + column - 1].attr;
}

std::string RowOf(const Console& screen, int row) { return test::ScreenRow(screen, row); }

class ChatTest : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    Session().info.UserName = "Test Caller";
    Session().info.MinutesAllowed = 60;
    StartDoorClock();
    snapshots = 0;
    snapshot.fill(Cell{0, 0});
  }

  // A caller on the line at 38,400 bit/s.
  void ConnectCaller() {
    platform.ConnectLine();
    ComOpen(1);
    Session().info.BaudRate = 38400;
  }

  // A screen with colours and the cursor somewhere in it, as the game
  // leaves it.
  void DrawGameScreen() {
    DoorClearScreen();
    DoorSetColor(14, 1);
    DoorGotoXY(5, 3);
    DoorWrite("Jackpot: 12,345");
    DoorSetColor(12, 0);
    DoorGotoXY(1, 22);
    DoorWrite("Your bet? ");
    DoorSetColor(11, 8);
    DoorGotoXY(20, 10);
    DoorWrite("blink");
    DoorSetColor(10, 0);
    DoorGotoXY(11, 22);
  }

  // Runs the scripted keys through DoorGetKey until they are used up
  // (the chat runs inside it); the last key scripted is returned.
  std::uint8_t RunKeysThenGet(char last = 'q') {
    platform.PressKeys(std::string(1, last));
    return DoorGetKey();
  }

};

// ----- the split screen -----

TEST_F(ChatTest, SplitScreenFrameAndSysopTextInUpperHalf) {
  platform.PressExtendedKey(kF10);
  platform.PressKeys("Hello");
  platform.PressExtendedKey(kAltD);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  EXPECT_EQ(RunKeysThenGet(), 'q');
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 1), "Hello");
  EXPECT_EQ(AttrOf(snapshot, 1, 1), 0x0F);
  EXPECT_EQ(RowOf(snapshot, 11, 1, 32), std::string(32, '\xCD'));
  EXPECT_EQ(RowOf(snapshot, 11, 33, 45), "[ Chat Mode ]");
  // How to leave it, in the same frame.
  EXPECT_EQ(RowOf(snapshot, 11, 52, 79), "[ Sysop: Esc ends the chat ]");
  EXPECT_EQ(RowOf(snapshot, 11, 46, 51), std::string(6, '\xCD'));
  EXPECT_EQ(AttrOf(snapshot, 80, 11), 0x0E);
  EXPECT_EQ(AttrOf(snapshot, 35, 11), 0x0A);
  EXPECT_FALSE(Session().chat.inChat);
}

TEST_F(ChatTest, SysopHalfScrollsItsLastFourRowsToTheTop) {
  platform.PressExtendedKey(kF10);
  for (int line = 1; line <= 10; ++line) platform.PressKeys("S" + std::to_string(line) + "\r");
  platform.PressKeys("X");
  platform.PressExtendedKey(kAltD);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 1), "S7");
  EXPECT_EQ(RowOf(snapshot, 2), "S8");
  EXPECT_EQ(RowOf(snapshot, 3), "S9");
  EXPECT_EQ(RowOf(snapshot, 4), "S10");
  EXPECT_EQ(RowOf(snapshot, 5), "X");
  for (int row = 6; row <= 10; ++row) EXPECT_EQ(RowOf(snapshot, row), "") << row;
  EXPECT_EQ(AttrOf(snapshot, 1, 1), 0x0F);
  EXPECT_EQ(RowOf(snapshot, 11, 1, 10), std::string(10, '\xCD'));
}

TEST_F(ChatTest, CallerHalfScrollsItsLastFourRowsToTheTop) {
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  std::string callerText;
  for (int line = 1; line <= 10; ++line) callerText += "C" + std::to_string(line) + "\r";
  platform.line.Send(callerText + "Y", 100);
  platform.PressExtendedKey(kAltD, 1000);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 12), "C7");
  EXPECT_EQ(RowOf(snapshot, 13), "C8");
  EXPECT_EQ(RowOf(snapshot, 14), "C9");
  EXPECT_EQ(RowOf(snapshot, 15), "C10");
  EXPECT_EQ(RowOf(snapshot, 16), "Y");
  for (int row = 17; row <= 23; ++row) EXPECT_EQ(RowOf(snapshot, row), "") << row;
  EXPECT_EQ(AttrOf(snapshot, 1, 12), 0x0B);
  EXPECT_EQ(RowOf(snapshot, 11, 1, 10), std::string(10, '\xCD'));
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(RowOf(snapshot, row), "") << row;
}

TEST_F(ChatTest, BothSidesTypeIntoTheirOwnHalvesAndColours) {
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  platform.PressKeys("ab");
  platform.line.Send("xy", 50);
  platform.PressKeys("c", 100);
  platform.line.Send("z\rw", 50);
  platform.PressExtendedKey(kAltD, 100);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 1), "abc");
  EXPECT_EQ(RowOf(snapshot, 12), "xyz");
  EXPECT_EQ(RowOf(snapshot, 13), "w");
  EXPECT_EQ(AttrOf(snapshot, 3, 1), 0x0F);
  EXPECT_EQ(AttrOf(snapshot, 1, 12), 0x0B);
  // The caller saw the same: the frame and both sides' text went out.
  EXPECT_NE(platform.line.sent.find("Chat Mode"), std::string::npos);
#if FM_HAVE_VTERM
  // Both halves on the caller's terminal, the sysop's "c" after "ab" too.
  test::VtermScreen caller;
  caller.FeedCp437(callerAtShell);
  EXPECT_EQ(caller.RowText(1).substr(0, 4), "abc ");
  EXPECT_EQ(caller.RowText(12).substr(0, 4), "xyz ");
  EXPECT_EQ(caller.RowText(13).substr(0, 2), "w ");
#endif
}

struct WrapCase {
  const char* name;
  std::string keys;
  std::string row1;
  std::string row2;
};

class ChatWrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrapTest, SplitScreenWrapsAtColumn80) {
  const WrapCase& c = GetParam();
  platform.PressExtendedKey(kF10);
  platform.PressKeys(c.keys);
  platform.PressExtendedKey(kAltD);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 1), c.row1);
  EXPECT_EQ(RowOf(snapshot, 2), c.row2);
  EXPECT_EQ(RowOf(snapshot, 3), "");
}

const std::string kA74 = std::string(74, 'a');
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatWrapTest,
    ::testing::Values(
        // Column 80 is reached inside "bcdef": the word goes whole to the
        // next line, the typed "f" after it, and typing goes on there.
        WrapCase{"WordCarriedWhole", kA74 + " bcdefg", kA74, "bcdefg"},
        // No blank in the line: it breaks at column 80.
        WrapCase{"NoBlankBreaksAtColumn80", std::string(79, 'a') + "bc", std::string(79, 'a'), "bc"},
        // A blank in column 79 only starts a new line; it is not written.
        WrapCase{"BlankInColumn79StartsNewLine", std::string(78, 'a') + " bc", std::string(78, 'a'), "bc"},
        // A blank in column 80 starts a new line too, carrying nothing.
        WrapCase{"BlankInColumn80CarriesNothing", std::string(79, 'a') + " bc", std::string(79, 'a'), "bc"},
        // A blank in column 1 is the line's last blank: all the rest moves.
        WrapCase{"BlankOnlyInColumn1", " " + std::string(78, 'a') + "b", "", std::string(78, 'a') + "b"},
        // CR in the split screen only moves to the next line.
        WrapCase{"CarriageReturnMovesToNextLine", "ab\rcd", "ab", "cd"},
        // BS erases to the left, never past column 1.
        WrapCase{"BackspaceErases", "ab\b\b\bcd", "cd", ""}),
    [](const ::testing::TestParamInfo<WrapCase>& test) { return test.param.name; });

TEST_F(ChatTest, WordCarriedWholeKeepsTypingAfterIt) {
  // The cursor stands after the carried word: the next key follows it.
  platform.PressExtendedKey(kF10);
  platform.PressKeys(kA74 + " bcdef" + "\b" + "XY");
  platform.PressExtendedKey(kAltD);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 2), "bcdeXY");
}

TEST_F(ChatTest, CallerEscapeIsShownAndDoesNotEndTheChat) {
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  platform.line.Send("\x1bx", 100);
  platform.PressKeys("Z", 200);
  platform.PressExtendedKey(kAltD);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);  // the chat still ran when the sysop typed Z
  EXPECT_EQ(RowOf(snapshot, 12), "\x1bx");
  EXPECT_EQ(RowOf(snapshot, 1), "Z");
  EXPECT_FALSE(Session().chat.inChat);
}

TEST_F(ChatTest, CallerBytesAfterASysopHotKeyStayTheCallers) {
  // F6 is a hot key in the chat; the caller's ESC that follows it is still
  // the caller's, so it does not end the chat.
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  platform.PressExtendedKey(kF6, 100);
  platform.line.Send("\x1b", 200);
  platform.PressKeys("Z", 500);
  platform.PressExtendedKey(kAltD);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 1), "Z");
  EXPECT_EQ(Session().info.MinutesAllowed, 55);
}

TEST_F(ChatTest, EscapeRestoresTheScreenColoursAndCursor) {
  DrawGameScreen();
  Console& screen = platform.Screen();
  ScreenCells before = screen.cells();
  int column = screen.WhereX(), row = screen.WhereY();
  std::uint8_t attr = screen.attr;
  platform.PressExtendedKey(kF10);
  platform.PressKeys("Some words for the caller\rand more\x1b");
  EXPECT_EQ(RunKeysThenGet(), 'q');
  for (int r = 1; r <= 22; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      EXPECT_EQ(screen.At(c, r), before[(r - 1) * kScreenColumns + c - 1]) << c << "," << r;
  for (int c = 1; c <= 78; ++c) EXPECT_EQ(screen.At(c, 23), before[22 * kScreenColumns + c - 1]) << c;
  EXPECT_EQ(screen.WhereX(), column);
  EXPECT_EQ(screen.WhereY(), row);
  EXPECT_EQ(screen.attr, attr);
  EXPECT_FALSE(Session().chat.inChat);
}

TEST_F(ChatTest, RepaintGivesTheFirstCellItsOwnColour) {
  // A screen whose first cells are black on black: no colour counts as
  // already in force when the repaint starts.
  ScreenCopy copy{};
  for (std::size_t at = 0; at < copy.size(); ++at) copy[at] = Cell{' ', static_cast<std::uint8_t>(at < 10 ? 0x00 : 0x07)};
  DoorSetColor(15, 1);
  RepaintFromSaved(copy);
  Console& screen = platform.Screen();
  EXPECT_EQ(screen.At(1, 1).attr, 0x00);
  EXPECT_EQ(screen.At(11, 1).attr, 0x07);
  // The last row stops after column 78, so the window did not scroll.
  EXPECT_EQ(screen.WhereX(), 79);
  EXPECT_EQ(screen.WhereY(), 23);
}

TEST_F(ChatTest, SplitScreenWithoutAnsiWhenTheTerminalAnswers) {
  // The drop file said no ANSI, the terminal answers the request: the
  // split screen runs with colours and cursor moves, and the call goes on
  // without ANSI afterwards.
  Session().info.AnsiGraphics = false;
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  platform.line.Send("\x1b[1;1R", 100);
  platform.PressKeys("hi", 2000);
  platform.PressExtendedKey(kAltD);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 1), "hi");
  EXPECT_EQ(RowOf(snapshot, 11, 33, 45), "[ Chat Mode ]");
  EXPECT_FALSE(Session().info.AnsiGraphics);
}

// ----- the running-text chat -----

TEST_F(ChatTest, RunningTextWhenTheTerminalDoesNotAnswer) {
  Session().info.AnsiGraphics = false;
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  // The request for the cursor position gets no answer within 3 seconds.
  platform.PressKeys("ab\rcd", 4000);
  platform.line.Send("xy\r\x1b!", 4100);
  platform.PressExtendedKey(kAltD, 500);
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 1);
  EXPECT_EQ(RowOf(snapshot, 2), "Chat mode entered..........");
  EXPECT_EQ(RowOf(snapshot, 3), "[ Sysop: Esc ends the chat ]");
  EXPECT_EQ(RowOf(snapshot, 5), "ab");
  EXPECT_EQ(RowOf(snapshot, 6), "");  // a CR gives an empty line between
  EXPECT_EQ(RowOf(snapshot, 7), "cdxy");
  EXPECT_EQ(RowOf(snapshot, 8), "");
  EXPECT_EQ(RowOf(snapshot, 9), "\x1b!");  // the caller's ESC is shown
  EXPECT_NE(platform.line.sent.find("Chat mode ended.........."), std::string::npos);
  EXPECT_NE(std::find(platform.delays.begin(), platform.delays.end(), 1000), platform.delays.end());
  EXPECT_FALSE(Session().chat.inChat);
}

void DropCarrier(FakePlatform& p) { p.line.carrier = false; }

TEST_F(ChatTest, RunningTextEndsAtOnceWhenTheCarrierDrops) {
  Session().info.AnsiGraphics = false;
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  platform.PressExtendedKey(kAltD, 4000);  // the carrier goes while the sysop is away
  platform.shellAction = DropCarrier;
  try {
    DoorGetKey();
    ADD_FAILURE() << "the call went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_FALSE(end.runTimeError);
  }
  EXPECT_EQ(platform.shellRuns, 1);
  EXPECT_EQ(platform.shellNotice, "Type exit to return to the door.....\r\n");
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(RowOf(platform.Screen(), row).find("Loss of Carrier"), std::string::npos);
}

TEST_F(ChatTest, SplitScreenEndsWithTheCarrierMessageWhenTheCarrierDrops) {
  ConnectCaller();
  platform.PressExtendedKey(kF10);
  platform.PressExtendedKey(kAltD, 100);
  platform.shellAction = DropCarrier;
  try {
    DoorGetKey();
    ADD_FAILURE() << "the call went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  bool shown = false;
  for (int row = 1; row <= 23; ++row) shown |= RowOf(platform.Screen(), row) == "Loss of Carrier Detected!  Returning to BBS!";
  EXPECT_TRUE(shown);
}

TEST_F(ChatTest, LineChatPutCharCarriesTheUnfinishedWord) {
  DoorClearScreen();
  DoorWrite(std::string(70, 'a') + " bcdefgh");  // 78 characters
  LineChatPutChar('i');                             // column 79
  ASSERT_EQ(platform.Screen().WhereX(), 80);
  LineChatPutChar('j');
  EXPECT_EQ(RowOf(platform.Screen(), 1), std::string(70, 'a'));
  EXPECT_EQ(RowOf(platform.Screen(), 2), "bcdefghij");
  EXPECT_EQ(platform.Screen().WhereX(), 10);
  EXPECT_EQ(platform.Screen().WhereY(), 2);
}

TEST_F(ChatTest, LineChatPutCharWithoutUsableBlankWrapsPlainly) {
  for (std::string line : {std::string(79, 'a'), " " + std::string(78, 'a')}) {
    DoorClearScreen();
    DoorWrite(line);
    LineChatPutChar('z');
    EXPECT_EQ(RowOf(platform.Screen(), 1), line + "z");
    EXPECT_EQ(platform.Screen().WhereX(), 1);
    EXPECT_EQ(platform.Screen().WhereY(), 2);
  }
}

// ----- the shell -----

TEST_F(ChatTest, ShellTellsTheCallerAndRestoresBothScreens) {
  ConnectCaller();
  DrawGameScreen();
  Console& screen = platform.Screen();
  ScreenCells before = screen.cells();
  int column = screen.WhereX(), row = screen.WhereY();
  std::uint8_t attr = screen.attr;
  platform.line.sent.clear();
  struct Shell {
    static void Run(FakePlatform& p) {
      EXPECT_EQ(RowOf(p.Screen(), 1), "Type exit to return to the door.....");
      EXPECT_NE(p.line.sent.find("Your sysop has dropped to DOS....."), std::string::npos);
      p.Screen().Put(40, 12, Cell{'!', 0x4F});  // the shell draws over the screen
      p.Advance(10L * 60 * 1000);               // and takes ten minutes
      p.line.Send("typed meanwhile");
    }
  };
  platform.shellAction = Shell::Run;
  platform.PressExtendedKey(kAltD);
  EXPECT_EQ(DoorGetKey(), 't');  // what the caller typed waited, and no guard ended the call
  EXPECT_EQ(platform.shellRuns, 1);
  for (int r = 1; r <= 22; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      EXPECT_EQ(screen.At(c, r), before[(r - 1) * kScreenColumns + c - 1]) << c << "," << r;
  EXPECT_EQ(screen.WhereX(), column);
  EXPECT_EQ(screen.WhereY(), row);
  EXPECT_EQ(screen.attr, attr);
  // The caller's screen was sent again, with its colours.
  std::size_t repaint = platform.line.sent.find("Jackpot: 12,345");
  EXPECT_NE(repaint, std::string::npos);
  EXPECT_NE(platform.line.sent.find(AnsiColorSequence(0x1E)), std::string::npos);
}

TEST_F(ChatTest, ShellFromInsideAChatRestoresTheChatThenTheGame) {
  DrawGameScreen();
  Console& screen = platform.Screen();
  ScreenCells before = screen.cells();
  platform.PressExtendedKey(kF10);
  platform.PressKeys("hi");
  platform.PressExtendedKey(kAltD);  // a shell from the chat
  platform.PressKeys("there");
  platform.PressExtendedKey(kAltD);  // a second one shows what the first left
  platform.PressKeys("\x1b");
  platform.shellAction = TakeSnapshot;
  RunKeysThenGet();
  ASSERT_EQ(snapshots, 2);
  EXPECT_EQ(RowOf(snapshot, 1), "hithere");
  EXPECT_EQ(RowOf(snapshot, 11, 33, 45), "[ Chat Mode ]");
  EXPECT_EQ(RowOf(snapshot, 3), "");  // the game's screen is not in the chat
  for (int r = 1; r <= 22; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      EXPECT_EQ(screen.At(c, r), before[(r - 1) * kScreenColumns + c - 1]) << c << "," << r;
}

TEST_F(ChatTest, ShellMakesTheDirectoryCurrentAgain) {
  std::filesystem::path start = std::filesystem::current_path();
  struct Shell {
    static void Run(FakePlatform&) { std::filesystem::current_path("/"); }
  };
  platform.shellAction = Shell::Run;
  DoorDosShell();
  EXPECT_EQ(std::filesystem::current_path(), start);
}

TEST_F(ChatTest, ShellEndsWithRunTimeErrorWhenTheDirectoryIsGone) {
  std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::path gone = std::filesystem::temp_directory_path() / ("fm_chat_gone_" + std::to_string(getpid()));
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  struct Shell {
    static void Run(FakePlatform&) {
      std::filesystem::path here = std::filesystem::current_path();
      std::filesystem::current_path("/");
      std::filesystem::remove(here);
    }
  };
  platform.shellAction = Shell::Run;
  try {
    DoorDosShell();
    ADD_FAILURE() << "the shell returned";
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(end.runTimeError);
    EXPECT_EQ(end.exitCode, RunTimeErrorFromErrno(ENOENT));
  }
  std::filesystem::current_path(start);
}

TEST_F(ChatTest, HeadlessDoorHasNeitherShellNorChat) {
  platform.sysopTerminal = false;
  DrawGameScreen();
  ScreenCells before = platform.Screen().cells();
  DoorDosShell();
  DoorChat();
  EXPECT_EQ(platform.shellRuns, 0);
  EXPECT_FALSE(Session().chat.inChat);
  EXPECT_EQ(platform.Screen().cells(), before);
}

TEST_F(ChatTest, CallerBytesOfF10AndAltDAreOnlyBytes) {
  ConnectCaller();
  DrawGameScreen();
  ScreenCells before = platform.Screen().cells();
  // The caller's F10 is one key that means nothing; Alt+D is ESC and d.
  platform.line.Send("\x1b[21~\x1b" "d");
  std::string got;
  for (int i = 0; i < 2; ++i) got.push_back(static_cast<char>(DoorGetKey()));
  EXPECT_EQ(got, "\x1b" "d");
  EXPECT_EQ(platform.shellRuns, 0);
  EXPECT_FALSE(Session().chat.inChat);
  for (int r = 1; r <= 23; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      EXPECT_EQ(platform.Screen().At(c, r), before[(r - 1) * kScreenColumns + c - 1]);
}

}  // namespace
}  // namespace fm
