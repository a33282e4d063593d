// The sysop's keys from the Windows console's key records, as the PC's
// keyboard gives them to the door.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/windows_platform.h"

namespace fm {
namespace {

struct KeyCase {
  const char* what;
  char32_t character;
  unsigned scanCode;
  unsigned virtualKey;
  bool alt, control, shift;
  std::vector<std::uint8_t> bytes;
};

TEST(ConsoleKeys, EachKeyGivesThePcKeyboardsBytes) {
  const KeyCase cases[] = {
      {"F1", 0, 0x3B, VK_F1, false, false, false, {0, 0x3B}},
      {"F10", 0, 0x44, VK_F10, false, false, false, {0, 0x44}},
      {"Shift+F1", 0, 0x3B, VK_F1, false, false, true, {0, 0x54}},
      {"Ctrl+F2", 0, 0x3C, VK_F2, false, true, false, {0, 0x5F}},
      {"Alt+F10", 0, 0x44, VK_F10, true, false, false, {0, 0x71}},
      {"F12", 0, 0x58, VK_F12, false, false, false, {0, 0x86}},
      {"Home", 0, 0x47, VK_HOME, false, false, false, {0, 0x47}},
      {"Ctrl+Home", 0, 0x47, VK_HOME, false, true, false, {0, 0x77}},
      {"PgDn", 0, 0x51, VK_NEXT, false, false, false, {0, 0x51}},
      {"Alt+D", U'd', 0x20, 'D', true, false, false, {0, 0x20}},
      {"Alt+1", U'1', 0x02, '1', true, false, false, {0, 0x78}},
      {"Alt+=", U'=', 0x0D, VK_OEM_PLUS, true, false, false, {0, 0x83}},
      {"Alt+Enter, no PC code", 13, 0x1C, VK_RETURN, true, false, false, {}},
      {"Enter", 13, 0x1C, VK_RETURN, false, false, false, {13}},
      {"Esc", 27, 0x01, VK_ESCAPE, false, false, false, {27}},
      {"a", U'a', 0x1E, 'A', false, false, false, {'a'}},
      {"e acute in CP437", U'\u00e9', 0x12, 'E', false, false, false, {0x82}},
      {"no CP437 glyph", U'\u20ac', 0x12, 'E', false, false, false, {}},
      {"Shift alone", 0, 0x2A, VK_SHIFT, false, false, true, {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(PcKeyBytes(c.character, c.scanCode, c.virtualKey, c.alt, c.control, c.shift), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace fm
