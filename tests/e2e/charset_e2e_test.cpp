// The caller's character set end to end: the real program with its caller
// on a terminal that answers the start-up question as a UTF-8 terminal,
// as a CP437 terminal, or not at all; and a UTF-8 caller's title and play
// board read strictly as UTF-8, cell for cell against a CP437 terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "support/door_sys.h"
#include "support/pty_session.h"

namespace fm {
namespace {

using test::PtySession;
using test::ScreenCell;
using test::SessionOptions;
using test::TempDir;
using test::VtermScreen;

constexpr int kTimeout = 20000;
const std::string kProbe = "\r\xE2\x96\x91\x1b[6n";
const std::string kErase = "\r\x1b[K";

enum class Terminal { Utf8, Cp437, Silent };

// What the caller received: up to the title's pause, and on to the play
// board's first prompt.
struct CallerRun {
  std::string title;
  std::string board;  // everything, the title included
};

// A remote ANSI caller on the door's standard input and output, played to
// the play board; `atBoard` plays on from there.
CallerRun PlayToBoard(const std::vector<std::string>& options, Terminal terminal,
                      const std::function<void(PtySession&)>& atBoard = {}) {
  TempDir dir;
  dir.Write("game.cfg", "GAP\r\ndrop\r\nSTDIO\r\n\r\n0\r\n");
  dir.Write("drop/DOOR.SYS", test::DoorSysText({.name = "Charset Tester"}));
  dir.Write("data/.keep", "");

  SessionOptions session_options;
  session_options.program = FM_BINARY;
  session_options.args = {"game.cfg"};
  session_options.args.insert(session_options.args.end(), options.begin(), options.end());
  session_options.workingDirectory = dir.path();
  PtySession session(session_options);
  // The session's own terminal is a UTF-8 one and answers for itself.
  if (terminal == Terminal::Cp437)
    session.screen().SetAnswer([&](std::string_view) { session.Send("\x1b[5;4R"); });
  if (terminal == Terminal::Silent) session.screen().SetAnswer([](std::string_view) {});

  CallerRun run;
  auto waitFor = [&](const std::string& text) {
    const std::size_t from = session.output().size();
    EXPECT_TRUE(session.WaitFor([&] { return session.output().find(text, from) != std::string::npos; }, kTimeout))
        << "waiting for " << text;
    session.Pump(300);  // the rest of the screen
  };
  waitFor("PAUSE");
  run.title = session.output();
  session.Send(" ");
  waitFor("Play Marlin");
  session.Send("P");
  waitFor("Today's High");
  session.Send(" ");
  waitFor("Your choice");
  run.board = session.output();
  if (atBoard) atBoard(session);
  session.Kill(SIGTERM);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
  return run;
}

// A CP437 ANSI-BBS terminal as libvterm can be one: escape sequences and
// the controls it acts on as they are, every other byte as its glyph.
std::string AsCp437Terminal(std::string_view bytes) {
  std::string out;
  bool inSequence = false;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (inSequence) {
      out += c;
      inSequence = !(b >= 0x40 && b <= 0x7E && b != '[');
    } else if (b == 27) {
      out += c;
      inSequence = true;
    } else if (b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13) {
      out += c;
    } else {
      AppendUtf8(out, kCp437Unicode[b]);
    }
  }
  return out;
}

// UTF-8 as the standard has it: no overlong forms, no surrogates, nothing
// above U+10FFFF, no stray or missing continuation bytes.
bool IsStrictUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    int length = 0;
    char32_t least = 0;
    char32_t value = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, least = 0x80, value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, least = 0x800, value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, least = 0x10000, value = b & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Every cell of the two screens: the character and how it is drawn, as a
// person sees it.
void ExpectSameScreens(const VtermScreen& got, const VtermScreen& want, const char* what) {
  int mismatches = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell a = got.CellAt(column, row);
      const ScreenCell b = want.CellAt(column, row);
      const bool same = a.text == b.text && test::SeenPcAttr(a.character, a.PcAttr()) == test::SeenPcAttr(b.character, b.PcAttr()) &&
                        a.reverse == b.reverse;
      if (!same && ++mismatches <= 5)
        ADD_FAILURE() << what << ": cell " << column << "," << row << " shows '" << a.text << "' in " << a.PcAttr()
                      << ", a CP437 terminal '" << b.text << "' in " << b.PcAttr();
    }
  }
  EXPECT_EQ(mismatches, 0) << what << "\n" << got.Text() << "\n" << want.Text();
}

class CallerCharset : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { reference = PlayToBoard({"--charset=cp437"}, Terminal::Utf8); }
  static CallerRun reference;
};
CallerRun CallerCharset::reference;

TEST_F(CallerCharset, ACp437OrSilentTerminalGetsExactlyTheBytesOfCp437AfterTheProbe) {
  // Told cp437, the door asks nothing.
  EXPECT_NE(reference.title.substr(0, kProbe.size()), kProbe);
  EXPECT_EQ(reference.board.find("\x1b[6n"), std::string::npos);
  ASSERT_FALSE(IsStrictUtf8(reference.title));  // the title's art is CP437 here

  for (Terminal terminal : {Terminal::Cp437, Terminal::Silent}) {
    SCOPED_TRACE(terminal == Terminal::Cp437 ? "CP437 terminal" : "silent terminal");
    const CallerRun run = PlayToBoard({}, terminal);
    ASSERT_EQ(run.board.substr(0, kProbe.size() + kErase.size()), kProbe + kErase);
    EXPECT_EQ(run.board.substr(kProbe.size() + kErase.size()), reference.board);
  }
}

TEST_F(CallerCharset, AUtf8TerminalGetsTheSameScreensInStrictUtf8) {
  // Asked (auto) and told (utf-8): the same screens, the probe apart.
  const CallerRun asked = PlayToBoard({"--charset=auto"}, Terminal::Utf8);
  const CallerRun told = PlayToBoard({"--charset=UTF-8"}, Terminal::Cp437);
  ASSERT_EQ(asked.board.substr(0, kProbe.size() + kErase.size()), kProbe + kErase);
  EXPECT_EQ(asked.board.substr(kProbe.size() + kErase.size()), told.board);

  EXPECT_TRUE(IsStrictUtf8(told.board));
  VtermScreen utf8;
  VtermScreen cp437;
  utf8.Feed(told.title);
  cp437.Feed(AsCp437Terminal(reference.title));
  ExpectSameScreens(utf8, cp437, "title");
  utf8.Feed(told.board.substr(told.title.size()));
  cp437.Feed(AsCp437Terminal(reference.board.substr(reference.title.size())));
  ExpectSameScreens(utf8, cp437, "play board");
  // The board's arrows are there as arrows.
  EXPECT_NE(utf8.Text().find("\u2191"), std::string::npos) << utf8.Text();
}

// The figures of a screen row, as one number; -1 when it has none.
long NumberOnRow(const PtySession& session, int row, int first, int last) {
  std::string digits;
  const std::string text = session.ScreenText(row);
  for (int column = first; column <= last && column <= static_cast<int>(text.size()); ++column)
    if (text[column - 1] >= '0' && text[column - 1] <= '9') digits += text[column - 1];
  return digits.empty() ? -1 : std::stol(digits);
}

TEST(CallerKeysEndToEnd, TerminalKeysPlaceNoBetAndAnArrowIsNoPartOfTheAmount) {
  PlayToBoard({}, Terminal::Utf8, [](PtySession& session) {
    auto prompt = [&] { return session.ScreenText(16); };
    const long total = NumberOnRow(session, 12, 1, 20);
    ASSERT_GT(total, 0) << session.ScreenDump();
    // Arrows, F1, F2, F4, Home, End and Delete at "Your choice": nothing.
    session.Send("\x1b[D\x1b[A\x1bOP\x1bOQ\x1bOS\x1b[H\x1b[1~\x1b[4~\x1b[3~\x1b[[A\x1b[21;5~");
    session.Pump(1500);
    EXPECT_NE(prompt().find("Your choice"), std::string::npos) << session.ScreenDump();
    EXPECT_EQ(prompt().find("Selection"), std::string::npos) << session.ScreenDump();
    // Bet A: "12", a left arrow, Enter, and the LF of CR LF.
    session.Send("A");
    ASSERT_TRUE(session.WaitFor([&] { return prompt().find("Enter bet, ") != std::string::npos; }, kTimeout))
        << session.ScreenDump();
    session.Send("12\x1b[D\r\n");
    ASSERT_TRUE(session.WaitFor([&] { return prompt().find("Your choice") != std::string::npos; }, kTimeout))
        << session.ScreenDump();
    session.Pump(300);
    const long after = NumberOnRow(session, 12, 1, 20);
    // Lost 12, won 5 to 1, or the jackpot.
    EXPECT_TRUE(after == total - 12 || after == total + 60 || after >= total + 10000) << total << " -> " << after;
    EXPECT_NE(session.ScreenText(14).find("Turn 1 of"), std::string::npos) << session.ScreenDump();
  });
}

}  // namespace
}  // namespace fm
