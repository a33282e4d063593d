// The caller's character set settled at start-up: the terminal asked, on
// the virtual clock.
#include "door/charset_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door_fixture.h"

namespace fm {
namespace {

using test::DoorFixture;

const std::string kProbe = "\r\xE2\x96\x91\x1b[6n";
const std::string kErase = "\r\x1b[K";

class CharsetProbe : public DoorFixture {
 protected:
  // Settles `requested` for a caller whose terminal sends `answer` after
  // `afterMilliseconds`; gives the virtual milliseconds it took.
  long Settle(Charset requested, const std::string& answer, long afterMilliseconds) {
    if (!answer.empty()) platform.line.Send(answer, afterMilliseconds);
    const long start = platform.clockMilliseconds;
    DoorSettleCharset(requested);
    return platform.clockMilliseconds - start;
  }
  // A late or untaken answer is gone before the next case.
  void DropWhatTheLineHolds() {
    platform.Advance(2000);
    std::uint8_t buffer[64];
    while (platform.line.Read(buffer, sizeof buffer) > 0) {
    }
    platform.line.sent.clear();
  }
};

TEST_F(CharsetProbe, TheTerminalsAnswerDecides) {
  const struct {
    const char* what;
    std::string answer;
    long after;
    Charset charset;
    long leastMs, mostMs;
  } cases[] = {
      {"UTF-8: one glyph, column 2", "\x1b[5;2R", 40, Charset::Utf8, 40, 60},
      {"CP437: three glyphs, column 4", "\x1b[5;4R", 40, Charset::Cp437, 40, 60},
      {"no answer", "", 0, Charset::Cp437, 1000, 1010},
      {"an answer too late", "\x1b[5;2R", 1500, Charset::Cp437, 1000, 1010},
      {"a BBS's noise before the report", "xy\x1b[A\x1b[12;2R", 10, Charset::Utf8, 10, 30},
      {"a broken report, then a whole one", "\x1b[5;\x1b[24;2R", 10, Charset::Utf8, 10, 30},
      {"another column", "\x1b[1;3R", 10, Charset::Cp437, 10, 30},
      {"a report without a column", "\x1b[2R", 10, Charset::Cp437, 1000, 1010},
  };
  for (const auto& c : cases) {
    Session().output = DoorOutput{};
    ConnectCaller();
    ClearSent();
    const long took = Settle(Charset::Auto, c.answer, c.after);
    EXPECT_EQ(CallerCharset(), c.charset) << c.what;
    EXPECT_GE(took, c.leastMs) << c.what;
    EXPECT_LE(took, c.mostMs) << c.what;
    EXPECT_EQ(Sent(), kProbe + kErase) << c.what;
    ComClose();
    DropWhatTheLineHolds();
  }
}

TEST_F(CharsetProbe, NothingOfTheReportReachesTheGame) {
  ConnectCaller();
  platform.line.Send("\x1b[3;2Rq", 20);
  DoorSettleCharset(Charset::Auto);
  EXPECT_EQ(CallerCharset(), Charset::Utf8);
  EXPECT_EQ(DoorGetKey(), 'q');
  // A report that comes after the wait is one terminal key, and no key.
  Session().output = DoorOutput{};
  platform.line.Send("\x1b[3;4R" "z", 1500);
  DoorSettleCharset(Charset::Auto);
  EXPECT_EQ(CallerCharset(), Charset::Cp437);
  EXPECT_EQ(DoorGetKey(), 'z');
}

// A report under way at the end of the second (a slow line) is read to its
// end: its last bytes are neither lost to the decision nor typed into the
// game as keys.
TEST_F(CharsetProbe, AReportBegunByTheEndOfTheWaitIsReadWhole) {
  const struct {
    const char* what;
    std::string head, tail;
    Charset charset;
  } cases[] = {
      {"column 2", "\x1b[3;", "2R", Charset::Utf8},
      {"column 4", "\x1b[3;", "4R", Charset::Cp437},
      {"ESC alone before the end", "\x1b", "[3;2R", Charset::Utf8},
  };
  for (const auto& c : cases) {
    Session().output = DoorOutput{};
    ConnectCaller();
    platform.line.Send(c.head, 990);
    platform.line.Send(c.tail + "z", 50);
    DoorSettleCharset(Charset::Auto);
    EXPECT_EQ(CallerCharset(), c.charset) << c.what;
    EXPECT_EQ(DoorGetKey(), 'z') << c.what;
    ComClose();
    DropWhatTheLineHolds();
  }
}

// However the report is split up, and however long its pieces take once
// it has begun within the question's second, it is taken whole: nothing
// of it becomes keys.
TEST_F(CharsetProbe, AReportSplitIntoPiecesIsTakenWhole) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, long>> pieces;  // bytes, after the one before (ms)
    Charset charset;
  } cases[] = {
      {"ESC, then the rest 0.6 s later", {{"\x1b", 300}, {"[3;2R", 600}}, Charset::Utf8},
      {"begun at 0.9 s, ended 0.7 s later", {{"\x1b[3", 900}, {";2R", 700}}, Charset::Utf8},
      {"byte by byte, 0.3 s apart", {{"\x1b", 100}, {"[", 300}, {"3", 300}, {";", 300}, {"4", 300}, {"R", 300}},
       Charset::Cp437},
  };
  for (const auto& c : cases) {
    Session().output = DoorOutput{};
    ConnectCaller();
    for (const auto& [bytes, after] : c.pieces) platform.line.Send(bytes, after);
    platform.line.Send("z", 50);
    DoorSettleCharset(Charset::Auto);
    EXPECT_EQ(CallerCharset(), c.charset) << c.what;
    EXPECT_EQ(DoorGetKey(), 'z') << c.what;
    ComClose();
    DropWhatTheLineHolds();
  }
}

// Terminals that answer with the 8-bit CSI, or with the DEC form that
// carries the page too (ESC [ ? row ; column ; page R).
TEST_F(CharsetProbe, TheEightBitAndTheDecFormsOfTheReportCount) {
  const struct {
    std::string answer;
    Charset charset;
  } cases[] = {
      {"\x9B" "5;2R", Charset::Utf8},
      {"\x9B" "5;4R", Charset::Cp437},
      {"\x1b[?5;2;1R", Charset::Utf8},
      {"\x1b[?5;4;1R", Charset::Cp437},
      {"\x9B?1;2;1R", Charset::Utf8},
  };
  for (const auto& c : cases) {
    Session().output = DoorOutput{};
    ConnectCaller();
    platform.line.Send(c.answer + "z", 30);
    DoorSettleCharset(Charset::Auto);
    EXPECT_EQ(CallerCharset(), c.charset) << c.answer.substr(1);
    EXPECT_EQ(DoorGetKey(), 'z') << c.answer.substr(1);
    ComClose();
    DropWhatTheLineHolds();
  }
}

TEST_F(CharsetProbe, OnlyAutoAsksAndOnlyARemoteCallerWithAnsi) {
  const struct {
    const char* what;
    Charset requested;
    bool ansi;
    bool remote;
    Charset charset;
  } cases[] = {
      {"utf-8 given", Charset::Utf8, true, true, Charset::Utf8},
      {"cp437 given", Charset::Cp437, true, true, Charset::Cp437},
      {"utf-8 given, no ANSI", Charset::Utf8, false, true, Charset::Utf8},
      {"auto without ANSI", Charset::Auto, false, true, Charset::Cp437},
      {"auto on a local logon", Charset::Auto, true, false, Charset::Cp437},
  };
  for (const auto& c : cases) {
    Session().output = DoorOutput{};
    ConnectCaller();
    Session().info.AnsiGraphics = c.ansi;
    if (!c.remote) Session().info.BaudRate = 0;
    ClearSent();
    const long took = Settle(c.requested, "\x1b[1;2R", 0);
    EXPECT_EQ(CallerCharset(), c.charset) << c.what;
    EXPECT_EQ(took, 0) << c.what;
    EXPECT_EQ(Sent(), "") << c.what;
    ComClose();
    DropWhatTheLineHolds();
  }
}

TEST(CursorReportReader, FindsTheColumn) {
  const struct {
    std::string bytes;
    int column;  // 0: none
  } cases[] = {
      {"\x1b[12;40R", 40}, {"\x1b[1;2R", 2},  {"\x1b[;7R", 7},    {"abc\x1b[2;4R", 4},
      {"\x1b[2;4", 0},     {"\x1b[2R", 0},    {"\x1b[2;4H", 0},   {"\x1b[2;\x1b[1;2R", 2},
      {"\x1b" "O2;4R", 0}, {"\x1b[99999999999;3R", 3}, {"\x9B" "7;9R", 9}, {"\x1b[?7;9;1R", 9},
      {"\x1b[?7;9R", 9},   {"\x1b[?7;9;1;2R", 0}, {"\x1b[7?;9R", 0},
  };
  for (const auto& c : cases) {
    CursorReportReader reader;
    int column = 0;
    for (char b : c.bytes)
      if (auto got = reader.Feed(static_cast<std::uint8_t>(b))) column = *got;
    EXPECT_EQ(column, c.column) << c.bytes.substr(1);
  }
}

}  // namespace
}  // namespace fm
