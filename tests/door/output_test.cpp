// Door output: the local ANSI interpreter and the bytes that reach the
// caller.
#include "door/output.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door_fixture.h"

namespace fm {
namespace {

using test::DoorFixture;

const std::string kEsc = "\x1b";

// One run of the interpreter: `before` is written on row 1 first, the cursor
// is put at (x, y) and the colour set, then `input` goes through LocalAnsiWrite.
struct AnsiCase {
  const char* name;
  std::string input;
  int x, y;
  std::uint8_t attr;
  std::string before;
  // Expected afterwards.
  int wantX, wantY;
  std::uint8_t wantAttr;
  std::string wantRow1;
};

std::string LongTruncatedSequence() {
  // ESC [ 1 2 ; then zeros up to 254 characters and a 7 as the 255th; the
  // digits after it are lost, so the column reads 7 and not 799999.
  std::string s = kEsc + "[12;";
  s += std::string(255 - s.size() - 1, '0');
  s += "7";
  s += "99999";
  s += "H";
  return s;
}

const std::vector<AnsiCase> kAnsiCases = {
    {"PlainText", "Hello", 1, 1, 0x07, "", 6, 1, 0x07, "Hello"},
    {"NulIgnored", std::string("a\0b", 3), 1, 1, 0x07, "", 3, 1, 0x07, "ab"},
    {"EscEscShowsGlyphThenClears", kEsc + kEsc + "[2J", 5, 3, 0x07, "text", 1, 1, 0x07, ""},
    {"EscEscGlyphStaysPending", kEsc + kEsc + "[C", 1, 1, 0x07, "", 3, 1, 0x07, "\x1b"},
    {"EscOtherShowsBoth", kEsc + "X", 1, 1, 0x07, "", 3, 1, 0x07, "\x1bX"},
    {"EscThenControlShownAsGlyph", kEsc + "\f", 1, 1, 0x07, "", 3, 1, 0x07, "\x1b\f"},
    {"SemicolonAfterBracketDropped", kEsc + "[;5H", 1, 1, 0x07, "", 3, 1, 0x07, "5H"},
    {"RowWithEmptyColumnDoesNothing", kEsc + "[5;H", 7, 3, 0x07, "", 7, 3, 0x07, ""},
    {"RowAloneGoesToColumnOne", kEsc + "[5H", 7, 3, 0x07, "", 1, 5, 0x07, ""},
    {"RowAndColumn", kEsc + "[5;10H", 1, 1, 0x07, "", 10, 5, 0x07, ""},
    {"FIsLikeH", kEsc + "[5;10F", 1, 1, 0x07, "", 10, 5, 0x07, ""},
    {"BareHIsHome", kEsc + "[H", 9, 9, 0x07, "", 1, 1, 0x07, ""},
    {"OutsideTheWindowStays", kEsc + "[24;1H", 4, 4, 0x07, "", 4, 4, 0x07, ""},
    {"ColumnZeroStays", kEsc + "[3;0H", 4, 4, 0x07, "", 4, 4, 0x07, ""},
    {"BareMDropped", kEsc + "[mX", 1, 1, 0x1E, "", 2, 1, 0x1E, "X"},
    {"BareJDropped", kEsc + "[J", 2, 1, 0x07, "ab", 2, 1, 0x07, "ab"},
    {"ZeroJDoesNothing", kEsc + "[0J", 2, 1, 0x07, "ab", 2, 1, 0x07, "ab"},
    {"TwoJClears", kEsc + "[2J", 2, 1, 0x07, "ab", 1, 1, 0x07, ""},
    {"BoldYellowOnBlue", kEsc + "[1;33;44m", 1, 1, 0x07, "", 1, 1, 0x1E, ""},
    {"ResetBoldWhiteIgnoring29", kEsc + "[0;1;29m", 1, 1, 0xC4, "", 1, 1, 0x0F, ""},
    {"BlinkKeepsColours", kEsc + "[5m", 1, 1, 0x1E, "", 1, 1, 0x9E, ""},
    {"ForegroundKeepsBright", kEsc + "[31m", 1, 1, 0x1E, "", 1, 1, 0x1C, ""},
    {"BackgroundKeepsBlink", kEsc + "[42m", 1, 1, 0x9E, "", 1, 1, 0xAE, ""},
    {"EmptyParameterIsReset", kEsc + "[1;;32m", 1, 1, 0x70, "", 1, 1, 0x02, ""},
    {"UpByN", kEsc + "[3A", 5, 10, 0x07, "", 5, 7, 0x07, ""},
    {"UpStopsAtTop", kEsc + "[30A", 5, 10, 0x07, "", 5, 1, 0x07, ""},
    {"DownStopsAtWindowBottom", kEsc + "[100B", 5, 10, 0x07, "", 5, 23, 0x07, ""},
    {"RightStopsAtColumn80", kEsc + "[100C", 5, 10, 0x07, "", 80, 10, 0x07, ""},
    {"LeftBy255EndsInColumnOne", kEsc + "[255D", 40, 10, 0x07, "", 1, 10, 0x07, ""},
    {"SingleMoves", kEsc + "[A" + kEsc + "[C" + kEsc + "[C" + kEsc + "[B" + kEsc + "[D", 5, 5, 0x07, "", 6, 5,
     0x07, ""},
    {"SingleUpAtTopStays", kEsc + "[A", 5, 1, 0x07, "", 5, 1, 0x07, ""},
    {"SaveAndRestore", kEsc + "[5;10H" + kEsc + "[s" + kEsc + "[1;1H" + kEsc + "[u", 1, 1, 0x07, "", 10, 5,
     0x07, ""},
    {"ClearToEndOfLine", kEsc + "[K", 3, 1, 0x07, "abcdef", 3, 1, 0x07, "ab"},
    {"UnknownFinalDoesNothing", kEsc + "[5Zx", 1, 1, 0x07, "", 2, 1, 0x07, "x"},
    {"UnknownAfterBracketDropped", kEsc + "[?x", 1, 1, 0x07, "", 2, 1, 0x07, "x"},
    {"TabFromColumnOne", "\t", 1, 1, 0x07, "", 9, 1, 0x07, ""},
    {"TabFromColumnEight", "\t", 8, 1, 0x07, "", 9, 1, 0x07, ""},
    {"TabFromColumnNine", "\t", 9, 1, 0x07, "", 17, 1, 0x07, ""},
    {"TabFromColumn73RunsToNextLine", "\t", 73, 1, 0x07, "", 1, 2, 0x07, ""},
    {"BackspaceErases", "\b", 4, 1, 0x07, "abc", 3, 1, 0x07, "ab"},
    {"DeleteErases", "\x7f", 4, 1, 0x07, "abc", 3, 1, 0x07, "ab"},
    {"BackspaceInColumnOneDoesNothing", "\b", 1, 1, 0x07, "abc", 1, 1, 0x07, "abc"},
    {"FormFeedClears", "\f", 5, 5, 0x07, "abc", 1, 1, 0x07, ""},
    {"OverlongSequenceKeepsWhatFits", LongTruncatedSequence(), 1, 1, 0x07, "", 7, 12, 0x07, ""},
};

class AnsiInterpreter : public DoorFixture, public ::testing::WithParamInterface<AnsiCase> {};

TEST_P(AnsiInterpreter, Case) {
  const AnsiCase& c = GetParam();
  for (char ch : c.before) screen().Write(static_cast<std::uint8_t>(ch));
  screen().GotoXY(c.x, c.y);
  screen().attr = c.attr;
  LocalAnsiWrite(c.input);
  EXPECT_EQ(screen().WhereX(), c.wantX);
  EXPECT_EQ(screen().WhereY(), c.wantY);
  EXPECT_EQ(screen().attr, c.wantAttr);
  EXPECT_EQ(Row(1), c.wantRow1);
  // The sequence is over: the next character is plain text.
  const int x = screen().WhereX(), y = screen().WhereY();
  LocalAnsiPutChar('Q');
  EXPECT_EQ(screen().At(x, y).character, 'Q');
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, AnsiInterpreter, ::testing::ValuesIn(kAnsiCases),
                         [](const ::testing::TestParamInfo<AnsiCase>& test) { return test.param.name; });

using DoorOutput = DoorFixture;

// LocalAnsiWrite hands runs of text and whole sequences on without the
// parser: the console must end as the parser fed byte by byte leaves it,
// whatever the bytes and wherever the writes cut them (inside a sequence,
// at a row's end, in a window that scrolls).
TEST_F(DoorOutput, WritesInPiecesDrawAsTheParserByteByByte) {
  std::mt19937 random(32);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> pieces = {
      "Hello", "\xDB\xDB\xDB", std::string(85, 'w'), "\r", "\n", "\r\n", "\b", "\x7f", "\t", "\f", "\a",
      std::string(1, '\0'), kEsc, kEsc + "[", kEsc + "[1;33;44m", kEsc + "[0;37;40m", kEsc + "[5;10H",
      kEsc + "[24;80H", kEsc + "[H", kEsc + "[2J", kEsc + "[K", kEsc + "[3C", kEsc + "[2A", kEsc + "[B",
      kEsc + "[4D", kEsc + "[s", kEsc + "[u", kEsc + "[;5H", kEsc + "[?x", kEsc + "X", "12;", "m", "H",
      LongTruncatedSequence()};
  screen().SetWindow(3, 2, 60, 12);
  const Console start = screen();
  const fm::DoorOutput startOutput = Session().output;
  for (int round = 0; round < 200; ++round) {
    std::string stream;
    for (std::size_t n = 1 + pick(40); n > 0; --n) stream += pieces[pick(pieces.size())];
    screen() = start;
    Session().output = startOutput;
    for (char c : stream) LocalAnsiPutChar(static_cast<std::uint8_t>(c));
    const Console byByte = screen();
    const int savedColumn = Session().output.savedColumn, savedRow = Session().output.savedRow;
    const AnsiParser::State state = Session().output.parser.state();
    screen() = start;
    Session().output = startOutput;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t length = std::min(stream.size() - at, 1 + pick(30));
      LocalAnsiWrite(std::string_view(stream).substr(at, length));
      at += length;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(screen().cells(), byByte.cells());
    EXPECT_EQ(screen().WhereX(), byByte.WhereX());
    EXPECT_EQ(screen().WhereY(), byByte.WhereY());
    EXPECT_EQ(screen().attr, byByte.attr);
    EXPECT_EQ(screen().bellCount, byByte.bellCount);
    EXPECT_EQ(Session().output.parser.state(), state);
    EXPECT_EQ(Session().output.savedColumn, savedColumn);
    EXPECT_EQ(Session().output.savedRow, savedRow);
  }
}

TEST_F(DoorOutput, SequenceSplitOverWritesIsPutTogether) {
  DoorWrite(kEsc);
  DoorWrite("[1");
  DoorWrite("2;3");
  DoorWrite("0H");
  EXPECT_EQ(screen().WhereX(), 30);
  EXPECT_EQ(screen().WhereY(), 12);
}

TEST_F(DoorOutput, ColourSequences) {
  EXPECT_EQ(AnsiColorSequence(0x07), kEsc + "[0;37;40m");
  EXPECT_EQ(AnsiColorSequence(0x1E), kEsc + "[0;1;33;44m");
  EXPECT_EQ(AnsiColorSequence(0x8C), kEsc + "[0;5;1;31;40m");
  EXPECT_EQ(AnsiColorSequence(0x43), kEsc + "[0;36;41m");
}

// The caller's terminal gets each colour when a character needs it: the
// line feed in grey on black (it may scroll in that colour), the colour
// before it with the next character, as a change from grey on black.
TEST_F(DoorOutput, WriteLineSendsResetLineEndAndColourAgain) {
  ConnectCaller();
  ClearSent();
  DoorSetColor(12, 9);
  DoorWriteLine("");
  DoorWrite("x");
  EXPECT_EQ(Sent(), "\r" + kEsc + "[0;37;40m\n" + kEsc + "[5;1;31;44mx");
  EXPECT_EQ(DoorGetForeground(), 12);
  EXPECT_EQ(DoorGetBackground(), 9);
  EXPECT_EQ(screen().attr, 0x9C);
}

TEST_F(DoorOutput, GotoSendsRowFirstAndMovesTheLocalCursor) {
  ConnectCaller();
  ClearSent();
  DoorGotoXY(10, 5);
  EXPECT_EQ(Sent(), kEsc + "[5;10H");
  EXPECT_EQ(screen().WhereX(), 10);
  EXPECT_EQ(screen().WhereY(), 5);
  // Row 24 is the status bar's: only the caller's cursor moves.
  DoorGotoXY(1, 24);
  EXPECT_EQ(Sent(), kEsc + "[5;10H" + kEsc + "[24H");
  EXPECT_EQ(screen().WhereX(), 10);
  EXPECT_EQ(screen().WhereY(), 5);
}

TEST_F(DoorOutput, BackspaceInColumnOneStillReachesTheCaller) {
  ConnectCaller();
  ClearSent();
  DoorWrite("\b");
  EXPECT_EQ(Sent(), "\b");
  EXPECT_EQ(screen().WhereX(), 1);
}

TEST_F(DoorOutput, WithoutAnsiOnlyTextAndLineEndsAreSent) {
  ConnectCaller();
  Session().info.AnsiGraphics = false;
  screen().attr = 0x1E;
  ClearSent();
  DoorSetColor(12, 0);
  DoorGotoXY(10, 5);
  DoorWriteLine("Hi");
  DoorClearScreen();
  EXPECT_EQ(Sent(), "Hi\r\n\f");
  EXPECT_EQ(screen().attr, 0x1E);  // the local console is not recoloured either
  EXPECT_EQ(screen().WhereX(), 1);
  EXPECT_EQ(screen().WhereY(), 1);
}

TEST_F(DoorOutput, LocalLogonSendsNothingButInterpretsEverything) {
  platform.ConnectLine();
  Session().info.ComPortNumber = 1;
  ComOpen(1);
  Session().info.BaudRate = 0;
  ClearSent();
  DoorSetColor(14, 1);
  DoorGotoXY(3, 4);
  DoorWrite("x");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(screen().At(3, 4).character, 'x');
  EXPECT_EQ(screen().At(3, 4).attr, 0x1E);
}

TEST_F(DoorOutput, ClearScreenClearsTheWindowAndRedrawsTheStatusBar) {
  Session().info.UserName = "Jane Doe";
  screen().Put(1, 10, Cell{'z', 0x07});
  DoorClearScreen();
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(24, 1, 12), " Jane Doe");
  EXPECT_EQ(screen().At(2, 24).attr, 0x70);
}

TEST_F(DoorOutput, Utf8CallerGetsEveryGlyphAndTheControlsAsControls) {
  ConnectCaller();
  SetCallerCharset(Charset::Utf8);
  ClearSent();
  DoorSetColor(14, 1);
  // A box corner, a line, a block, a die's pip, the board's arrows, a
  // letter with a grave and the bytes the screens mean as controls.
  DoorWrite("\xC9\xCD\xDB\xFE\x18\x19\x85\x01\x0E\x1A ok");
  // The sysop's console keeps its CP437 cells.
  EXPECT_EQ(screen().At(1, 1).character, 0xC9);
  EXPECT_EQ(screen().At(5, 1).character, 0x18);
  DoorWrite("\r\n\b\a\t\f\x1b[2J");
  EXPECT_EQ(Sent(), kEsc + "[0;1;33;44m"
                "\u2554\u2550\u2588\u25A0\u2191\u2193\u00E0\u263A\u266B\u2192 ok\r\n\b\a\t\f" + kEsc + "[2J");
}

TEST_F(DoorOutput, Cp437CallerGetsTheBytesUnchanged) {
  ConnectCaller();
  SetCallerCharset(Charset::Cp437);
  ClearSent();
  std::string all;
  for (int byte = 1; byte < 256; ++byte)
    if (byte != 27) all.push_back(static_cast<char>(byte));
  DoorWrite(all);
  EXPECT_EQ(Sent(), all);
}

}  // namespace
}  // namespace fm
