// The caller's stream cut down to the changes: whatever the door sends, a
// terminal fed the cut-down bytes shows, at every moment the door waits,
// what the stream as given would have shown, cell for cell (character,
// colours, bold, blink) and cursor, as a person sees it: a blank shows no
// foreground, a full block no background.
#include "door/caller_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "support/pty_session.h"

namespace fm {
namespace {

#if FM_HAVE_VTERM
// A UTF-8 caller's bytes as the door translates them.
std::string Cp437ScreenForTest(std::string_view bytes) {
  std::string utf8;
  AppendCp437ScreenAsUtf8(utf8, bytes);
  return utf8;
}

// Feeds the frames as given to one terminal and cut down to another and
// expects the same picture after each; gives the bytes cut down. Callers'
// terminals have 24 rows or 25.
std::string ExpectSameFramesOn(int rows, const std::vector<std::string>& frames, bool utf8) {
  CallerScreen screen;
  test::VtermScreen given(rows), cut(rows);
  std::string all;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::string out;
    CallerScreenDraw(screen, frames[i], utf8, out);
    CallerScreenSettle(screen, out);
    all += out;
    if (utf8) {
      given.Feed(Cp437ScreenForTest(frames[i]));
      cut.Feed(Cp437ScreenForTest(out));
    } else {
      given.FeedCp437(frames[i]);
      cut.FeedCp437(out);
    }
    EXPECT_EQ(cut.SeenPicture(), given.SeenPicture()) << "frame " << i + 1 << " on " << rows << " rows";
    if (cut.SeenPicture() != given.SeenPicture()) break;
  }
  return all;
}

std::string ExpectSameFrames(const std::vector<std::string>& frames, bool utf8 = false) {
  ExpectSameFramesOn(24, frames, utf8);
  return ExpectSameFramesOn(25, frames, utf8);
}
#endif

struct StreamCase {
  const char* name;
  std::vector<std::string> frames;
};

const StreamCase kStreams[] = {
    {"same_frame_twice", {"\x1b[2J\x1b[H\x1b[0;1;33;44mHello\x1b[5;10H\x1b[0;36;40mthere", "\x1b[1;1H\x1b[0;1;33;44mHello\x1b[5;10H\x1b[0;36;40mthere"}},
    {"one_cell_changes", {"\x1b[3;3H\x1b[0;37;40mabcdef", "\x1b[3;3H\x1b[0;37;40mabXdef"}},
    {"colour_of_one_cell_changes", {"\x1b[3;3H\x1b[0;37;40mabcdef", "\x1b[3;3H\x1b[0;37;40mab\x1b[0;1;31;40mc\x1b[0;37;40mdef"}},
    {"blink_and_bold_turned_off", {"\x1b[4;1H\x1b[0;5;1;31;44mAB\x1b[0;31;44mCD\x1b[0mEF"}},
    {"last_column_again", {"\x1b[3;79H\x1b[0;37;40mab", "\x1b[3;79Habcd"}},
    {"last_column_wraps", {"\x1b[2;78H\x1b[0;37;40mwxyz\r\nnext", "\x1b[2;78Hwxyz"}},
    {"line_feed_at_the_bottom_scrolls", {"\x1b[1;1H\x1b[0;37;40mtop\x1b[24;1Hbottom\r\n\r\nbelow", "\x1b[1;1Htop"}},
    {"row_25", {"\x1b[25;1H\x1b[0;37;40mstatus", "\x1b[25;1Hstatus\x1b[1;1Hx"}},
    {"cursor_report_and_its_echo_wiped", {"\x1b[3;1H\x1b[0;37;40m\x1b[6n\b \b\b \b\b \b", "\x1b[3;1H  "}},
    {"arrows_some_terminals_drop", {"\x1b[4;1H\x1b[0;36;40m\x1b[7C\x19\x1b[A\x1b[0;37;40m\r\n\x1b[0;36;40m\x1b[33C\x19\r\nnext", "\x1b[4;8H\x19\x1b[5;1Hnext"}},
    {"sequence_split_over_writes", {"\x1b[2", ";5H\x1b[0;3", "2;40mgreen", "\x1b[2;5Hgreen"}},
    {"erase_to_the_end_of_line", {"\x1b[6;1H\x1b[0;37;44mtext\x1b[6;1H\x1b[K", "\x1b[6;1H\x1b[K", "\x1b[6;3H\x1b[0;37;40m\x1b[K"}},
    {"save_and_restore", {"\x1b[2;2H\x1b[0;31;40m\x1b[s\x1b[0;32;40m\x1b[10;10Hfar\x1b[uback"}},
    {"moves_relative", {"\x1b[10;10H\x1b[0;37;40mX\x1b[3AY\x1b[2BZ\x1b[5CW\x1b[255DV", "\x1b[10;10HX"}},
    {"backspace_and_tab", {"\x1b[8;1H\x1b[0;37;40mab\bc\td", "\x1b[8;1Hab"}},
    {"bells_and_form_feed", {"\x1b[8;1H\x1b[0;37;40m\a\ax\fy"}},
    {"a_colour_before_any_reset", {"\x1b[1;5mbold", "\x1b[3;1H\x1b[32mgreen"}},
    {"foreign_sequences", {"\x1b[?25l\x1b[2;2Hx\x1b[?25h\x1b[7mrev\x1b[0m", "\x1b[2;2Hx", "\x1b" "cafter"}},
    {"ESC_ESC", {"\x1b\x1b[2J\x1b[H" "z"}},
};

class CallerScreenStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CallerScreenStreams, ShowWhatTheStreamShows) {
#if FM_HAVE_VTERM
  ExpectSameFrames(GetParam().frames);
#else
  GTEST_SKIP() << "needs libvterm";
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, CallerScreenStreams, ::testing::ValuesIn(kStreams),
                         [](const auto& test) { return std::string(test.param.name); });

#if FM_HAVE_VTERM
TEST(CallerScreen, AFrameShownAlreadySendsNothing) {
  const std::string frame = "\x1b[5;2H\x1b[0;1;36;46m\xdd\xda\xc4\xc4\xc4\x1b[0;30;46m\xbf\xde\x1b[0;1;37;40m";
  const std::string first = ExpectSameFrames({frame});
  const std::string both = ExpectSameFrames({frame, frame});
  EXPECT_EQ(both, first);
}

TEST(CallerScreen, AColourGoesOnlyWhereItChanges) {
  // The same colour chosen before each character, and a colour that
  // nothing is drawn in.
  std::string frame = "\x1b[1;1H";
  for (char c : std::string("abcd")) frame += std::string("\x1b[0;1;33;44m") + c + "\x1b[0;37;40m";
  const std::string sent = ExpectSameFrames({frame});
  EXPECT_EQ(sent, "\x1b[H\x1b[0;1;33;44mabcd");
}

// A blank shows only its background and a full block only its foreground:
// a colour that changes nothing else is not sent for them.
struct UnseenColourCase {
  const char* name;
  std::string frame;
  std::string sent;
};

TEST(CallerScreen, AColourThatDrawsNothingSeenIsNotSent) {
  const UnseenColourCase cases[] = {
      {"blanks_in_another_foreground", "\x1b[1;1H\x1b[0;1;33;44mab\x1b[0;37;44m  ", "\x1b[H\x1b[0;1;33;44mab  "},
      {"blocks_on_another_background", "\x1b[1;1H\x1b[0;1;37;44m#\x1b[0;1;37;40m\xdb\xdb", "\x1b[H\x1b[0;1;37;44m#\xdb\xdb"},
      {"a_blank_again_in_another_foreground", "\x1b[2;1H\x1b[0;32;40m \x1b[2;1H\x1b[0;31;40m \x1b[0;31;40mx", "\x1b[2H\x1b[0;32;40m \x1b[31mx"},
      {"erased_again_in_another_foreground", "\x1b[3;1H\x1b[0;32;44m\x1b[K\x1b[3;1H\x1b[0;37;44m\x1b[K", "\x1b[3H\x1b[0;32;44m\x1b[K"},
      // A blinking block shows its background half the time.
      {"blinking_block_on_another_background", "\x1b[1;1H\x1b[0;5;31;44m\xdb\x1b[0;5;31;40m\xdb", "\x1b[H\x1b[0;5;31;44m\xdb\x1b[40m\xdb"},
      // A background shows on a blank.
      {"blanks_on_another_background", "\x1b[1;1H\x1b[0;37;44m \x1b[0;37;40m ", "\x1b[H\x1b[0;37;44m \x1b[40m "},
  };
  for (const UnseenColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExpectSameFrames({c.frame}), c.sent);
  }
}

// Streams made of the door's pieces at random, cut into frames at random:
// positions, colours, text, the board's arrows, line ends, erases.
TEST(CallerScreen, RandomStreamsShowWhatTheyShow) {
  std::mt19937 random(21);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (bool utf8 : {false, true}) {
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::string> frames(1);
      for (int piece = 0; piece < 120; ++piece) {
        std::string& f = frames.back();
        switch (pick(12)) {
          case 0:
            // Near the edges half the time, where terminals differ.
            f += "\x1b[" + std::to_string(pick(2) ? 1 + pick(25) : 22 + pick(4)) + ";" +
                 std::to_string(pick(2) ? 1 + pick(80) : 75 + pick(6)) + "H";
            break;
          case 1: {
            static const char* kColours[] = {"\x1b[0;37;40m", "\x1b[0;1;33;44m", "\x1b[0;30;46m", "\x1b[0;5;1;31;40m", "\x1b[0m", "\x1b[1;36m", "\x1b[34m"};
            f += kColours[pick(7)];
            break;
          }
          case 2:
          case 3:
          case 4:
            for (int n = pick(12); n >= 0; --n) f += static_cast<char>("ab \xfe\xc4\xdd\xde#\xdb"[pick(9)]);
            break;
          case 5:
            f += pick(2) ? "\x18" : "\x19";
            break;
          case 6:
            f += "\r\n";
            break;
          case 7:
            f += pick(4) == 0 ? "\x1b[2J\x1b[H" : "\x1b[K";
            break;
          case 8:
            f += "\x1b[" + std::to_string(1 + pick(6)) + "ABCD"[pick(4)];
            break;
          case 9:
            f += pick(2) ? "\b" : "\r";
            break;
          case 10:
            f += "\x1b[255D";
            break;
          default:
            frames.emplace_back();
            break;
        }
      }
      SCOPED_TRACE("trial " + std::to_string(trial) + (utf8 ? " utf8" : " cp437"));
      ExpectSameFrames(frames, utf8);
      if (HasFailure()) return;
    }
  }
}
#endif

// Runs of characters and whole sequences are taken together when a write
// holds them: the bytes sent must be those of the same stream given a byte
// at a time, or cut anywhere, for every kind of byte the door may write.
TEST(CallerScreen, TheBytesDoNotDependOnWhereTheWritesCut) {
  std::mt19937 random(32);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> pieces = {
      "\x1b[0;37;40m", "\x1b[0;1;33;44m", "\x1b[0;5;1;31;40m", "\x1b[0m", "\x1b[1;36m", "\x1b[34m", "\x1b[?25l",
      "\x1b[6n", "\x1b[", "\x1b", "\x1bX", "\x1b[3\x01m", "\x1b[2J\x1b[H", "\x1b[K", "\x1b[3A", "\x1b[2B", "\x1b[9C",
      "\x1b[255D", "\x1b[12;70H", "\x1b[24;75H", "\x1b[1;80H", "\x1b[H", "ab c", std::string(90, 'x'),
      std::string(20, '\xdb'), "  \xdf\xdc", "\x18\x19", "\x01", "\x7f", std::string(1, '\0'), "\r\n", "\r", "\b",
      "\t", "\a", "\f"};
  for (bool utf8 : {false, true}) {
    for (int trial = 0; trial < 100; ++trial) {
      std::vector<std::string> frames(1 + pick(4));
      for (std::string& frame : frames)
        for (int n = pick(60); n >= 0; --n) frame += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
      CallerScreen whole, byByte, cut;
      std::string wholeOut, byByteOut, cutOut;
      for (const std::string& frame : frames) {
        CallerScreenDraw(whole, frame, utf8, wholeOut);
        for (char c : frame) CallerScreenDraw(byByte, std::string_view(&c, 1), utf8, byByteOut);
        for (std::size_t at = 0; at < frame.size();) {
          const std::size_t length = std::min(frame.size() - at, static_cast<std::size_t>(1 + pick(40)));
          CallerScreenDraw(cut, std::string_view(frame).substr(at, length), utf8, cutOut);
          at += length;
        }
        CallerScreenSettle(whole, wholeOut);
        CallerScreenSettle(byByte, byByteOut);
        CallerScreenSettle(cut, cutOut);
      }
      SCOPED_TRACE("trial " + std::to_string(trial) + (utf8 ? " utf8" : " cp437"));
      EXPECT_EQ(wholeOut, byByteOut);
      EXPECT_EQ(cutOut, byByteOut);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace fm
