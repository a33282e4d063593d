/*
 * Feeds batches of curses events to the sysop key decoder and compares the bytes that come out
 * with those of a PC keyboard. An ordinary key gives one byte, an extended key a 0 followed by its
 * scan code. A batch is decoded as a whole, because the meaning of an ESC depends on what follows
 * it: alone it stays 27, before a "d" it makes Alt+D, and before a known sequence it makes a
 * cursor or function key. The lookups by terminfo name and by letter are also tested directly,
 * without events.
 */
#include "platform/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Both macros must come before curses.h: this one exposes the wide-character interface.
#define NCURSES_WIDECHAR 1
// Keeps curses from defining its functions as macros, whose short names, such as erase and clear,
// would clash with C++ members.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace fm {
namespace {

// The flag tells a character from a curses key code; the two number ranges overlap, so the value
// alone would be ambiguous.
SysopKeyEvent Ch(std::uint32_t c) { return SysopKeyEvent{false, c}; }
SysopKeyEvent Fn(int key) { return SysopKeyEvent{true, static_cast<std::uint32_t>(key)}; }

// One event per byte, without UTF-8 decoding. The cast to unsigned char stops a byte from 0x80 up
// being sign-extended where char is signed: 0xE9 would become 0xFFFFFFE9.
std::vector<SysopKeyEvent> Text(std::string_view s) {
  std::vector<SysopKeyEvent> events;
  for (char c : s) events.push_back(Ch(static_cast<unsigned char>(c)));
  return events;
}

// The bytes are widened to int so that a failed comparison prints numbers rather than characters.
std::vector<int> Decode(const std::vector<SysopKeyEvent>& events) {
  std::deque<std::uint8_t> out;
  DecodeSysopKeys(events, out);
  return std::vector<int>(out.begin(), out.end());
}

struct KeyCase {
  const char* name;
  std::vector<SysopKeyEvent> events;
  // Empty where the events must produce no bytes at all.
  std::vector<int> expected;
};

TEST(SysopKeys, DecodesIntoThePcKeyboardsBytes) {
  // Literals such as "\x1b" "d" are split because a hex escape takes every hex digit after it:
  // "\x1bd" would be the single value 0x1BD. xterm numbers modified function keys in steps of
  // twelve, so F1 is 13 with Shift, 25 with Ctrl, 37 with both and 49 with Alt.
  const KeyCase cases[] = {
      {"plain letter", {Ch('a')}, {'a'}},
      {"Enter as CR", {Ch('\r')}, {13}},
      {"keypad Enter", {Fn(KEY_ENTER)}, {13}},
      {"Backspace key", {Fn(KEY_BACKSPACE)}, {8}},
      {"DEL from the Backspace key", {Ch(0x7F)}, {8}},
      {"Ctrl-C is a key", {Ch(3)}, {3}},
      {"lone ESC", {Ch(27)}, {27}},
      {"F1", {Fn(KEY_F(1))}, {0, 0x3B}},
      {"F6", {Fn(KEY_F(6))}, {0, 0x40}},
      {"F7", {Fn(KEY_F(7))}, {0, 0x41}},
      {"F9", {Fn(KEY_F(9))}, {0, 0x43}},
      {"F10", {Fn(KEY_F(10))}, {0, 0x44}},
      {"F11", {Fn(KEY_F(11))}, {0, 0x85}},
      {"F12", {Fn(KEY_F(12))}, {0, 0x86}},
      {"Shift-F1 (xterm's F13)", {Fn(KEY_F(13))}, {0, 0x54}},
      {"Ctrl-F1 (xterm's F25)", {Fn(KEY_F(25))}, {0, 0x5E}},
      {"Alt-F1 (xterm's F49)", {Fn(KEY_F(49))}, {0, 0x68}},
      {"Ctrl-Shift-F1 has no PC code", {Fn(KEY_F(37))}, {}},
      {"HOME", {Fn(KEY_HOME)}, {0, 0x47}},
      {"UP", {Fn(KEY_UP)}, {0, 0x48}},
      {"PGUP", {Fn(KEY_PPAGE)}, {0, 0x49}},
      {"LEFT", {Fn(KEY_LEFT)}, {0, 0x4B}},
      {"RIGHT", {Fn(KEY_RIGHT)}, {0, 0x4D}},
      {"END", {Fn(KEY_END)}, {0, 0x4F}},
      {"DOWN", {Fn(KEY_DOWN)}, {0, 0x50}},
      {"PGDN", {Fn(KEY_NPAGE)}, {0, 0x51}},
      {"INS", {Fn(KEY_IC)}, {0, 0x52}},
      {"DEL", {Fn(KEY_DC)}, {0, 0x53}},
      {"keypad HOME", {Fn(KEY_A1)}, {0, 0x47}},
      {"a curses key the PC lacks", {Fn(KEY_MOUSE)}, {}},
      {"Alt+D", Text("\x1b" "d"), {0, 0x20}},
      {"Alt+Shift+D", Text("\x1b" "D"), {0, 0x20}},
      {"Alt+Q, the first of the top row", Text("\x1b" "q"), {0, 0x10}},
      {"Alt+P, the last of the top row", Text("\x1b" "p"), {0, 0x19}},
      {"Alt+A", Text("\x1b" "a"), {0, 0x1E}},
      {"Alt+L", Text("\x1b" "l"), {0, 0x26}},
      {"Alt+Z", Text("\x1b" "z"), {0, 0x2C}},
      {"Alt+M", Text("\x1b" "m"), {0, 0x32}},
      {"Alt+1", Text("\x1b" "1"), {0, 0x78}},
      {"ESC then a key without an Alt form", Text("\x1b" "!"), {27, '!'}},
      {"ESC ESC", Text("\x1b\x1b"), {27, 27}},
      {"ESC ESC d: ESC, then Alt+D", Text("\x1b\x1b" "d"), {27, 0, 0x20}},
      {"ESC then F9", {Ch(27), Fn(KEY_F(9))}, {27, 0, 0x43}},
      {"a terminal sequence that is no PC key is dropped whole", Text("\x1b[200~x"), {'x'}},
      {"a private sequence is dropped whole", Text("\x1b[?1;2cx"), {'x'}},
      {"unknown SS3 sequence dropped", Text("\x1bOzq"), {'q'}},
      {"ESC [ alone", Text("\x1b["), {27, '['}},
      {"a typed letter with a CP437 glyph", {Ch(0xE9)}, {0x82}},
      {"a character CP437 lacks is dropped", {Ch(0x20AC), Ch('x')}, {'x'}},
      {"a word", Text("Bob"), {'B', 'o', 'b'}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.events), c.expected) << c.name;
}

// Sequences that terminfo may not name (tmux's Home under
// TERM=xterm-256color, most keys under TERM=vt100) arrive as characters.
TEST(SysopKeys, TerminalSequencesInEveryCommonForm) {
  // The modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4. Thus 7 is Ctrl+Alt, and the 7
  // before D gives Alt+Left, 0x9B; 6 is Ctrl+Shift, and 17;6 gives Ctrl+F6, 0x63.
  const struct {
    const char* bytes;
    int scan;
  } cases[] = {
      {"\x1b[1~", 0x47},    {"\x1b[H", 0x47},     {"\x1bOH", 0x47},     {"\x1b[7~", 0x47},
      {"\x1b[4~", 0x4F},    {"\x1b[F", 0x4F},     {"\x1bOF", 0x4F},     {"\x1b[8~", 0x4F},
      {"\x1bOP", 0x3B},     {"\x1bOS", 0x3E},     {"\x1b[11~", 0x3B},   {"\x1b[14~", 0x3E},
      {"\x1b[[A", 0x3B},    {"\x1b[[D", 0x3E},    {"\x1b[[E", 0x3F},    {"\x1b[15~", 0x3F},
      {"\x1b[17~", 0x40},   {"\x1b[18~", 0x41},   {"\x1b[19~", 0x42},   {"\x1b[20~", 0x43},
      {"\x1b[21~", 0x44},   {"\x1b[23~", 0x85},   {"\x1b[24~", 0x86},   {"\x1b[2~", 0x52},
      {"\x1b[3~", 0x53},    {"\x1b[5~", 0x49},    {"\x1b[6~", 0x51},    {"\x1b[A", 0x48},
      {"\x1bOD", 0x4B},
      // Modifiers: Shift 2, Alt 3, Ctrl 5; F9 and F10 with one are never
      // the plain keys.
      {"\x1b[20;2~", 0x5C},  {"\x1b[20;5~", 0x66},  {"\x1b[20;3~", 0x70},  {"\x1b[21;2~", 0x5D},
      {"\x1b[1;2P", 0x54},   {"\x1b[1;5S", 0x61},   {"\x1bO2P", 0x54},     {"\x1b[1;5H", 0x77},
      {"\x1b[1;3F", 0x9F},   {"\x1b[1;2H", 0x47},   {"\x1b[1;5A", 0x8D},   {"\x1b[1;7D", 0x9B},
      {"\x1b[17;6~", 0x63},
  };
  for (const auto& c : cases) {
    // Adding 1 to the pointer leaves the ESC out of the failure message, where a terminal would
    // act on it.
    EXPECT_EQ(Decode(Text(c.bytes)), (std::vector<int>{0, c.scan})) << c.bytes + 1;
    // With typing before and after it in the same batch.
    EXPECT_EQ(Decode(Text(std::string("a") + c.bytes + "b")), (std::vector<int>{'a', 0, c.scan, 'b'})) << c.bytes + 1;
  }
}

TEST(SysopKeys, ModifiedCursorKeysByTheirTerminfoNames) {
  // The digit ending a name is the same modifier number as in the sequences above. A scan of 0
  // means the name is not recognised: no digit, a digit out of range, extra letters or another
  // key's name.
  const struct {
    const char* name;
    int scan;
  } cases[] = {
      {"kHOM5", 0x77}, {"kHOM3", 0x97}, {"kHOM2", 0x47}, {"kEND5", 0x75}, {"kUP5", 0x8D}, {"kDN3", 0xA0},
      {"kLFT5", 0x73}, {"kRIT7", 0x9D}, {"kDC5", 0x93}, {"kIC3", 0xA2}, {"kPRV5", 0x84}, {"kNXT3", 0xA1},
      {"kHOM", 0},     {"kHOM9", 0},    {"kHOMX5", 0},   {"kf5", 0},     {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ModifiedKeyScan(c.name), c.scan) << c.name;
  EXPECT_EQ(ModifiedKeyScan(nullptr), 0);
  // Shifted Home and End have curses codes of their own and decode to the plain keys' scan codes.
  EXPECT_EQ(Decode({Fn(KEY_SHOME), Fn(KEY_SEND)}), (std::vector<int>{0, 0x47, 0, 0x4F}));
}

TEST(SysopKeys, AltScanCodesCoverTheLetterRows) {
  const std::string rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Scan codes follow the key positions, so each row counts up from its first key: "d" is third in
  // the row from 0x1E, giving 0x1E + 2 = 0x20.
  const int starts[3] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (std::size_t i = 0; i < rows[r].size(); ++i)
      EXPECT_EQ(AltScanCode(static_cast<char32_t>(rows[r][i])), starts[r] + static_cast<int>(i)) << rows[r][i];
  // Zero stands for no Alt form; in the first table, ESC followed by "!" accordingly stays two
  // separate keys.
  EXPECT_EQ(AltScanCode(U'!'), 0);
  EXPECT_EQ(AltScanCode(U'\u00E9'), 0);
}

}  // namespace
}  // namespace fm
