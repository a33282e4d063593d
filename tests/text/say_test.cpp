/*
 * Checks the door's text output and key input from both ends: the bytes that reach the caller on
 * the fake line, and the characters, colours and cursor on the local screen. Tests queue the
 * caller's keys on the line before calling the function that reads them. Sent() empties the record
 * of sent bytes, so tests also call it, ignoring the result, to drop the output of their
 * preparation. Most cases switch ANSI graphics off where plain text is to be compared.
 */
#include "text/say.h"

#include <gtest/gtest.h>

#include <string>

#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/fake/fake_platform.h"
#include "support/door_test.h"

namespace fm {
namespace {

// A caller on COM1 whose keys arrive on the line; what the door sends to
// the caller is read back from the line.
class SayTest : public test::DoorTest {
 protected:
  // The base fixture is set up first; the session fields and the line are then adjusted on top of
  // it.
  void SetUp() override {
    test::DoorTest::SetUp();
    Session().info.BaudRate = 2400;
    Session().info.ComPortNumber = 1;
    Session().info.MinutesAllowed = 60;
    platform.ConnectLine();
    ComOpen(1);
    StartDoorClock();
  }
  // Everything sent to the caller since the last call.
  std::string Sent() {
    // Both flushes come before the read, so that output still held back is counted with this call
    // and not with the next.
    ComFlush();
    platform.Flush();
    std::string sent = platform.line.sent;
    platform.line.sent.clear();
    return sent;
  }
  // A whole row, trailing blanks kept.
  std::string FullRow(int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(platform.Screen().At(column, row).character);
    return text;
  }
  // Packs the two PC colour numbers into one byte, background in the high half: Colour(15, 0) asks
  // for the sequence of 0x0F, bright white on black.
  std::string Colour(int foreground, int background) {
    return AnsiColorSequence(static_cast<std::uint8_t>(background << 4 | foreground));
  }

};

TEST_F(SayTest, RepeatsAndBlankLines) {
  struct Case {
    const char* what;
    void (*run)();
    std::string sent;  // without ANSI, so line ends are plain CR LF
  };
  // 85 times three characters is exactly 255, the length at which the 300 characters of the first
  // case are cut.
  const std::string abc85 = [] {
    std::string s;
    for (int i = 0; i < 85; ++i) s += "abc";
    return s;
  }();
  // Repeat counts of zero or less give no text, yet SayLineRepeat still ends the line. Its cut
  // applies to the repeated text alone: 30 times ten characters is 300, cut to 255, and CR LF
  // comes on top, making 257 bytes.
  const Case cases[] = {
      {"SayRepeat of abc 100 times is cut at 255", [] { SayRepeat("abc", 100); }, abc85},
      {"SayRepeat with n = 0", [] { SayRepeat("-", 0); }, ""},
      {"SayRepeat with n = -5", [] { SayRepeat("-", -5); }, ""},
      {"SayRepeat of an empty text many times", [] { SayRepeat("", 1000000); }, ""},
      {"SayRepeat below the cut", [] { SayRepeat("ab", 3); }, "ababab"},
      {"SayLineRepeat: one line end after the blanks", [] { SayLineRepeat(" ", 13); }, std::string(13, ' ') + "\r\n"},
      {"SayLineRepeat with n = 0", [] { SayLineRepeat("x", 0); }, "\r\n"},
      {"SayLineRepeat is cut before the line end", [] { SayLineRepeat("0123456789", 30); },
       [] {
         std::string s;
         for (int i = 0; i < 30; ++i) s += "0123456789";
         return s.substr(0, 255) + "\r\n";
       }()},
      {"SayBlankLines with n = 0", [] { SayBlankLines(0); }, ""},
      {"SayBlankLines with n = -3", [] { SayBlankLines(-3); }, ""},
      {"SayBlankLines with n = 3", [] { SayBlankLines(3); }, "\r\n\r\n\r\n"},
      {"SayLine and Say", [] { SayLine("ab"); Say("c"); }, "ab\r\nc"},
  };
  Session().info.AnsiGraphics = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one session; Sent() in the check below empties the line, so each case sees
    // just its own output.
    c.run();
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(SayTest, RepeatCutShowsOnTheLocalConsole) {
  SayRepeat("abc", 100);
  // 255 characters fill three rows of 80 and 15 columns of the fourth, which leaves the cursor in
  // column 16.
  EXPECT_EQ(FullRow(1) + FullRow(2) + FullRow(3) + FullRow(4).substr(0, 15), std::string(Sent()));
  // Index 14 is column 15, holding the last character: 255 is a multiple of 3, so it is the "c" of
  // a whole "abc". The other 65 columns stay blank.
  EXPECT_EQ(FullRow(4).substr(14), "c" + std::string(65, ' '));
  EXPECT_EQ(platform.Screen().WhereX(), 16);
  EXPECT_EQ(platform.Screen().WhereY(), 4);
}

TEST_F(SayTest, PauseKeyWithAnsiDrawsSevenPiecesAndWipesThem) {
  // The prompt starts away from column 1, so the wipe must return to where it began and not to the
  // start of the row. Sent() then discards the cursor movement.
  CursorTo(5, 3);
  Say("");
  Sent();
  platform.line.Send("xy", 100);  // the prompt shows while the door waits
  PauseKey();

  // Each piece's colour goes to the caller as a change from the one before
  // (the blank after PAUSE needs none: its red does not show).
  const std::string square = "\xFE";
  const std::string prompt = Colour(4, 0) + "[\x1b[1;37m" + square + Colour(4, 0) + "] \x1b[34mPAUSE \x1b[31m[\x1b[1;37m" +
                             square + Colour(4, 0) + "]";
  const std::string sent = Sent();
  // ASSERT and not EXPECT, since the substr below would throw if less than the prompt had been
  // sent.
  ASSERT_EQ(sent.substr(0, prompt.size()), prompt);
  // Then back to the prompt's start, 13 blanks over it (on black: the red
  // they are drawn in does not show) and one line end; the white on black
  // that follows waits for a character.
  const std::string rest = sent.substr(prompt.size());
  // The prompt shows 13 characters: three for each bracketed square, five for PAUSE and two
  // blanks.
  const std::string wipe = "\x1b[13D";
  ASSERT_EQ(rest.substr(0, wipe.size()), wipe);
  EXPECT_EQ(rest.substr(wipe.size()), std::string(13, ' ') + "\r\n");

  // Locally the prompt is gone: black blanks where it stood.
  for (int column = 5; column < 5 + 13; ++column) {
    EXPECT_EQ(platform.Screen().At(column, 3).character, ' ');
    EXPECT_EQ(platform.Screen().At(column, 3).attr, 0x00);
  }
  // The line end after the blanks moves from row 3 to the start of row 4.
  EXPECT_EQ(platform.Screen().WhereX(), 1);
  EXPECT_EQ(platform.Screen().WhereY(), 4);
  EXPECT_EQ(platform.Screen().attr, 0x0F);
  // Exactly one key was taken.
  EXPECT_EQ(GetHotKey("Y"), 'Y');
}

TEST_F(SayTest, PauseKeyWithoutAnsiLeavesThePromptAndMovesOn) {
  Session().info.AnsiGraphics = false;
  Say("Go");
  Sent();
  platform.line.Send(" ");
  PauseKey();
  const std::string prompt = "[\xFE] PAUSE [\xFE]";
  // The square is a single CP437 byte, so bytes and screen columns agree.
  ASSERT_EQ(prompt.size(), 13u);
  // With no ANSI there is no way back over the prompt, so the 13 blanks follow it on the same row.
  EXPECT_EQ(Sent(), prompt + std::string(13, ' ') + "\r\n");
  // "Go" and the prompt take 15 columns; the blanks written after them end at column 28 and look
  // like the empty rest of the row.
  EXPECT_EQ(FullRow(1), "Go" + prompt + std::string(80 - 15, ' '));
  EXPECT_EQ(platform.Screen().WhereX(), 1);
  EXPECT_EQ(platform.Screen().WhereY(), 2);
}

TEST_F(SayTest, EditLineStoresEchoesAndEdits) {
  struct Case {
    const char* what;
    std::string keys;
    int maxLength;
    bool keepCase;
    std::string text;
    std::string echo;
  };
  // How one character is rubbed out on the caller's screen: step back, write a blank over it, step
  // back again.
  const std::string erase = "\b \b";
  // Cases run in order on one line, so a key left over by one would spoil the next: were the LF of
  // "x\r\n" taken as its own Enter, the case after it would get an empty text instead of "y". With
  // maximum 2, "abc\bd" drops the c, rubs out the b and has room for d, giving "ad". Literals such
  // as "\x15" "d" are split because d is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"a key past the maximum is neither stored nor echoed", "1234\r", 3, true, "123", "123\r\n"},
      {"a backspace on the empty text writes nothing", "ab\b\b\bc\r", 10, true, "c",
       "ab" + erase + erase + "c\r\n"},
      {"Enter first gives the empty text and a line end", "\r", 10, true, "", "\r\n"},
      {"Ctrl-N ends the input too", "ab\x0e", 10, true, "ab", "ab\r\n"},
      {"Ctrl-U erases the whole line", "abc\x15" "d\r", 10, true, "d", "abc" + erase + erase + erase + "d\r\n"},
      {"Ctrl-X on the empty text writes nothing", "\x18" "x\r", 10, true, "x", "x\r\n"},
      {"other control keys and CP437 letters are ignored", "a\x1b\t\x01\x82\xE1" " b\r", 10, true, "a b",
       "a b\r\n"},
      {"DEL erases like backspace, a lone LF ends the input", "ab\x7f" "c\n", 10, true, "ac",
       "ab" + erase + "c\r\n"},
      {"CR LF and CR NUL are one Enter each", "x\r\n", 10, true, "x", "x\r\n"},
      {"the LF of CR LF is no empty entry", "y\r\0", 10, true, "y", "y\r\n"},
      {"the maximum counts stored characters after backspaces", "abc\bd\r", 2, true, "ad",
       "ab" + erase + "d\r\n"},
      {"no blanks trimmed", "  x  \r", 10, true, "  x  ", "  x  \r\n"},
      {"keep case off turns a-z into A-Z only", "aBz{~\r", 10, false, "ABZ{~", "ABZ{~\r\n"},
      {"keep case on", "aBz\r", 10, true, "aBz", "aBz\r\n"},
      {"maximum 0 takes nothing", "abc\r", 0, true, "", "\r\n"},
      {"negative maximum takes nothing", "abc\r", -4, true, "", "\r\n"},
      {"a maximum above 255 is held to the text's capacity", std::string(260, 'x') + "\r", 300, true,
       std::string(255, 'x'), std::string(255, 'x') + "\r\n"},
  };
  Session().info.AnsiGraphics = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform.line.Send(c.keys);
    EXPECT_EQ(EditLine(c.maxLength, c.keepCase), c.text);
    EXPECT_EQ(Sent(), c.echo);
  }
  // InputLine takes just a length, and the mixed case must come back unchanged.
  platform.line.Send("aB\r");
  EXPECT_EQ(InputLine(10), "aB");
}

TEST_F(SayTest, GetHotKeySwallowsOtherKeysSilently) {
  platform.line.Send("xh!");
  // "x" is skipped and "h" matches as "H"; the "!" stays unread, so the second call has to pass
  // over it before it meets "?".
  EXPECT_EQ(GetHotKey("HQY?"), 'H');
  EXPECT_EQ(Sent(), "");
  platform.line.Send("?");
  EXPECT_EQ(GetHotKey("HQY?"), '?');
  // The search is exact: lower-case allowed keys never match.
  platform.line.Send("qy");
  // "q" is raised to "Q", which is not in "qY", so it is skipped and "y" matches as "Y".
  EXPECT_EQ(GetHotKey("qY"), 'Y');
}

TEST_F(SayTest, ScreenResetAndCursorTo) {
  Say("junk");
  Sent();
  ScreenReset();
  CursorTo(10, 5);
  const std::string sent = Sent();
  // The 4 is the length of the clear-screen sequence: the colour must be set before the screen is
  // cleared.
  EXPECT_EQ(sent.substr(0, Colour(15, 0).size() + 4), Colour(15, 0) + "\x1b[2J");
  // CursorTo takes column then row, while the ANSI sequence has the row first.
  const std::string gotoSequence = "\x1b[5;10H";
  EXPECT_EQ(sent.substr(sent.size() - gotoSequence.size()), gotoSequence);
  // The "junk" written earlier must be gone from the local screen as well.
  EXPECT_EQ(FullRow(1), std::string(80, ' '));
  EXPECT_EQ(platform.Screen().WhereX(), 10);
  EXPECT_EQ(platform.Screen().WhereY(), 5);
}

}  // namespace
}  // namespace fm
