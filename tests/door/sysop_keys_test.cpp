#include "door/platform/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace fm {
namespace {

SysopKeyEvent Ch(std::uint32_t c) { return SysopKeyEvent{false, c}; }
SysopKeyEvent Fn(int key) { return SysopKeyEvent{true, static_cast<std::uint32_t>(key)}; }

std::vector<SysopKeyEvent> Text(std::string_view s) {
  std::vector<SysopKeyEvent> events;
  for (char c : s) events.push_back(Ch(static_cast<unsigned char>(c)));
  return events;
}

std::vector<int> Decode(const std::vector<SysopKeyEvent>& events) {
  std::deque<std::uint8_t> out;
  DecodeSysopKeys(events, out);
  return std::vector<int>(out.begin(), out.end());
}

struct KeyCase {
  const char* name;
  std::vector<SysopKeyEvent> events;
  std::vector<int> expected;
};

TEST(SysopKeys, DecodesIntoThePcKeyboardsBytes) {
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
      {"unknown terminal sequence dropped whole", Text("\x1b[1;5Ax"), {'x'}},
      {"unknown SS3 sequence dropped", Text("\x1bOzq"), {'q'}},
      {"ESC [ alone", Text("\x1b["), {27, '['}},
      {"a typed letter with a CP437 glyph", {Ch(0xE9)}, {0x82}},
      {"a character CP437 lacks is dropped", {Ch(0x20AC), Ch('x')}, {'x'}},
      {"a word", Text("Bob"), {'B', 'o', 'b'}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.events), c.expected) << c.name;
}

TEST(SysopKeys, AltScanCodesCoverTheLetterRows) {
  const std::string rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const int starts[3] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (std::size_t i = 0; i < rows[r].size(); ++i)
      EXPECT_EQ(AltScanCode(static_cast<char32_t>(rows[r][i])), starts[r] + static_cast<int>(i)) << rows[r][i];
  EXPECT_EQ(AltScanCode(U'!'), 0);
  EXPECT_EQ(AltScanCode(U'\u00E9'), 0);
}

}  // namespace
}  // namespace fm
