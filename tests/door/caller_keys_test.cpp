// The caller's bytes as keys: terminal sequences taken whole, every form of
// Enter and Backspace, UTF-8 in; byte by byte, and through DoorGetKey on
// the virtual clock with the stream split at every byte.
#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "door_fixture.h"

namespace fm {
namespace {

using namespace std::string_literals;
using test::DoorFixture;

struct StreamCase {
  const char* what;
  std::string bytes;
  bool utf8;
  std::string keys;
};

const StreamCase kStreams[] = {
    {"a plain key", "A", false, "A"},
    {"arrows (CSI and SS3 forms)", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD", false, ""},
    {"Home and End in every form", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF", false, ""},
    {"Insert, PgUp, PgDn", "\x1b[2~\x1b[5~\x1b[6~", false, ""},
    {"F1-F4 xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", false, ""},
    {"F1-F12 VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     false, ""},
    {"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", false, ""},
    {"modifiers", "\x1b[1;5A\x1b[15;2~\x1b[1;3H\x1bO2P\x1b[24;8~", false, ""},
    {"a cursor report and a private sequence", "\x1b[12;40R\x1b[?1;2c", false, ""},
    {"Delete erases like Backspace, also with a modifier", "\x1b[3~\x1b[3;5~", false, "\b\b"},
    {"the tail of an arrow is not typed in", "12\x1b[D\r", false, "12\r"},
    {"a letter right after a sequence", "\x1bOPq", false, "q"},
    {"CR LF is one Enter", "\r\n", false, "\r"},
    {"CR NUL is one Enter", "\r\0"s, false, "\r"},
    {"a lone LF is Enter", "\n", false, "\r"},
    {"two CRs are two Enters", "\r\r", false, "\r\r"},
    {"two LFs are two Enters", "\n\n", false, "\r\r"},
    {"CR LF LF", "\r\n\n", false, "\r\r"},
    {"only the byte right after CR belongs to it", "\rx\n", false, "\rx\r"},
    {"DEL is Backspace", "a\x7f", false, "a\b"},
    {"a lone ESC", "\x1b", false, "\x1b"},
    {"ESC ESC", "\x1b\x1b", false, "\x1b\x1b"},
    {"ESC and a letter", "\x1bx", false, "\x1bx"},
    {"ESC [ cut short is dropped", "\x1b[", false, ""},
    {"ESC [ 1 cut short is dropped", "\x1b[1", false, ""},
    {"a control byte breaks a sequence off", "\x1b[1\r", false, "\r"},
    {"CP437: upper bytes as they are", "\xC3\xA9\x82"s, false, "\xC3\xA9\x82"s},
    {"UTF-8: a letter CP437 has", "\xC3\xA9", true, "\x82"},
    {"UTF-8: a block", "\xE2\x96\x91", true, "\xB0"},
    {"UTF-8: no-break space", "\xC2\xA0", true, "\xFF"},
    {"UTF-8: a character CP437 lacks is dropped", "\xE2\x82\xACx", true, "x"},
    {"UTF-8: a low-range glyph never becomes a control key", "\xE2\x86\x91\xE2\x99\xAA", true, ""},
    {"UTF-8: four bytes, dropped", "\xF0\x9F\x98\x80z", true, "z"},
    {"UTF-8: a broken character is dropped", "\xC3x\xE2\x96y", true, "xy"},
    {"UTF-8: a stray continuation byte", "\xA9q", true, "q"},
    {"UTF-8: overlong forms and bad leads", "\xC0\xAF\xE0\x80\xAF\xF8\x88\xFFk", true, "k"},
    {"UTF-8: a surrogate", "\xED\xA0\x80m", true, "m"},
    {"UTF-8: a character cut short", "\xE2\x96", true, ""},
    {"UTF-8: ESC inside a character", "\xC3\x1b[Ae", true, "e"},
};

std::string DecodeAll(const std::string& bytes, bool utf8) {
  CallerKeyDecoder decoder(utf8);
  std::string keys;
  auto take = [&](const CallerKeyDecoder::Keys& k) {
    for (int i = 0; i < k.count; ++i) keys.push_back(static_cast<char>(k.key[i]));
  };
  for (char c : bytes) take(decoder.Feed(static_cast<std::uint8_t>(c)));
  take(decoder.TimedOut());
  return keys;
}

TEST(CallerKeyDecoder, ByteByByte) {
  for (const StreamCase& c : kStreams) EXPECT_EQ(DecodeAll(c.bytes, c.utf8), c.keys) << c.what;
}

TEST(CallerKeyDecoder, StatesOfASequence) {
  using State = CallerKeyDecoder::State;
  CallerKeyDecoder decoder(true);
  const struct {
    std::uint8_t byte;
    State state;
  } steps[] = {
      {0x1b, State::Escape},       {'[', State::ControlSequence}, {'[', State::LinuxFunctionKey},
      {'A', State::Ground},        {0x1b, State::Escape},         {'O', State::SingleShift},
      {'P', State::Ground},        {'\r', State::AfterCr},        {0xE2, State::Utf8},
      {0x96, State::Utf8},         {0x91, State::Ground},
  };
  for (const auto& step : steps) {
    decoder.Feed(step.byte);
    EXPECT_EQ(decoder.state(), step.state) << int(step.byte);
  }
  EXPECT_FALSE(decoder.Waiting());
}

class CallerKeys : public DoorFixture {
 protected:
  // Every key DoorGetKey gives until the end mark Z, which comes a second
  // after the bytes.
  std::string KeysUntilEnd() {
    platform.line.Send("Z", 1000);
    std::string keys;
    for (;;) {
      const std::uint8_t key = DoorGetKey();
      if (key == 'Z') return keys;
      keys.push_back(static_cast<char>(key));
    }
  }
};

TEST_F(CallerKeys, EveryStreamSplitAtEveryByte) {
  ConnectCaller();
  for (const StreamCase& c : kStreams) {
    SetCallerCharset(c.utf8 ? Charset::Utf8 : Charset::Cp437);
    for (std::size_t split = 0; split < c.bytes.size(); ++split) {
      // The second part comes 100 ms later: still within a sequence.
      platform.line.Send(c.bytes.substr(0, split));
      platform.line.Send(c.bytes.substr(split), 100);
      EXPECT_EQ(KeysUntilEnd(), c.keys) << c.what << ", split at " << split;
    }
  }
}

TEST_F(CallerKeys, EscapeAloneAfterAPauseAndASequenceAtOnce) {
  ConnectCaller();
  // ESC and then "[A" after 300 ms: the ESC key, then the typed "[A".
  platform.line.Send("\x1b");
  platform.line.Send("[A", 300);
  const long start = platform.clockMilliseconds;
  EXPECT_EQ(DoorGetKey(), 0x1b);
  // Decided about 150 ms after the ESC, not at the next byte.
  EXPECT_GE(platform.clockMilliseconds - start, 150);
  EXPECT_LT(platform.clockMilliseconds - start, 300);
  EXPECT_EQ(KeysUntilEnd(), "[A");
}

// Two ESCs at once: the first is a key at once, and the second, left
// pending in the decoder with no byte behind it, is the ESC key 150 ms
// later, not whenever the caller types again.
TEST_F(CallerKeys, TheSecondOfTwoEscapesIsNotHeldBackUntilTheNextByte) {
  ConnectCaller();
  platform.line.Send("\x1b\x1b");
  platform.line.Send("x", 5000);
  const long start = platform.clockMilliseconds;
  EXPECT_EQ(DoorGetKey(), 0x1b);
  EXPECT_EQ(DoorGetKey(), 0x1b);
  EXPECT_LT(platform.clockMilliseconds - start, 1000);
  EXPECT_EQ(DoorGetKey(), 'x');
}

TEST_F(CallerKeys, SysopKeyDuringASequenceWaitsItsTurn) {
  ConnectCaller();
  platform.line.Send("\x1b[");
  platform.PressKeys("s", 50);
  platform.line.Send("Bq", 100);
  // The sequence had begun: it is finished whole first, then the sysop's
  // key that came meanwhile.
  EXPECT_EQ(DoorGetKey(), 'q');
  EXPECT_EQ(DoorGetKey(), 's');
  EXPECT_EQ(platform.clockMilliseconds % 1000, 100);
}

}  // namespace
}  // namespace fm
