// The sysop's keys from the console's input records: the console already
// gives each key's PC scan code, so only the keys whose code the PC
// changes with a modifier (F1-F12, the cursor block with Ctrl, Alt with a
// letter or digit) are worked out here.
#include <windows.h>

#include "base/cp437.h"
#include "platform/windows/windows_platform.h"

namespace fm {

namespace {

// F1-F10 are 0x3B-0x44; with Shift, Ctrl and Alt each block of ten moves.
std::uint8_t FunctionKeyScan(unsigned virtualKey, bool alt, bool control, bool shift) {
  if (virtualKey >= VK_F1 && virtualKey <= VK_F10) {
    const unsigned index = virtualKey - VK_F1;
    const unsigned base = alt ? 0x68 : control ? 0x5E : shift ? 0x54 : 0x3B;
    return static_cast<std::uint8_t>(base + index);
  }
  if (virtualKey == VK_F11 || virtualKey == VK_F12) {
    const unsigned index = virtualKey - VK_F11;
    const unsigned base = alt ? 0x8B : control ? 0x89 : shift ? 0x87 : 0x85;
    return static_cast<std::uint8_t>(base + index);
  }
  return 0;
}

// The cursor block: its own scan code, or the PC's code with Ctrl.
std::uint8_t CursorKeyScan(unsigned virtualKey, unsigned scanCode, bool control) {
  struct Key {
    unsigned virtualKey;
    std::uint8_t plain;
    std::uint8_t withControl;
  };
  static constexpr Key kKeys[] = {
      {VK_HOME, 0x47, 0x77}, {VK_UP, 0x48, 0x8D},   {VK_PRIOR, 0x49, 0x84}, {VK_LEFT, 0x4B, 0x73},
      {VK_RIGHT, 0x4D, 0x74}, {VK_END, 0x4F, 0x75}, {VK_DOWN, 0x50, 0x91},  {VK_NEXT, 0x51, 0x76},
      {VK_INSERT, 0x52, 0x92}, {VK_DELETE, 0x53, 0x93},
  };
  for (const Key& key : kKeys) {
    if (key.virtualKey == virtualKey) return control ? key.withControl : key.plain;
  }
  (void)scanCode;
  return 0;
}

// Alt with a key of the main block: letters keep their own scan code, the
// digit row (scan codes 0x02-0x0D: 1-9, 0, - and =) moves to 0x78-0x83.
std::uint8_t AltKeyScan(unsigned scanCode) {
  if (scanCode >= 0x02 && scanCode <= 0x0D) return static_cast<std::uint8_t>(0x78 + scanCode - 0x02);
  if ((scanCode >= 0x10 && scanCode <= 0x19) || (scanCode >= 0x1E && scanCode <= 0x26) ||
      (scanCode >= 0x2C && scanCode <= 0x32))
    return static_cast<std::uint8_t>(scanCode);
  return 0;
}

}  // namespace

std::vector<std::uint8_t> PcKeyBytes(char32_t character, unsigned scanCode, unsigned virtualKey, bool alt,
                                     bool control, bool shift) {
  if (std::uint8_t scan = FunctionKeyScan(virtualKey, alt, control, shift)) return {0, scan};
  if (std::uint8_t scan = CursorKeyScan(virtualKey, scanCode, control)) return {0, scan};
  if (alt && !control) {
    if (std::uint8_t scan = AltKeyScan(scanCode)) return {0, scan};
    return {};
  }
  if (character == 0) return {};
  if (character < 0x20 || character == 0x7F) return {static_cast<std::uint8_t>(character)};
  const int byte = UnicodeToCp437(character);
  if (byte < 0) return {};
  return {static_cast<std::uint8_t>(byte)};
}

}  // namespace fm
