// The sysop's keys as the terminal delivers them (through curses, which
// has already matched the terminfo key sequences) turned into the PC
// keyboard's form: a character, or 0 followed by the key's scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace fm {

// One key read from curses: a character (code is its Unicode value) or a
// curses function key (code is a KEY_ value).
struct SysopKeyEvent {
  bool function = false;
  std::uint32_t code = 0;
};

// Decodes keys that arrived together and appends the PC bytes to `out`.
// An ESC followed in the same batch by a letter or digit is Alt with that
// key; an ESC at the end of the batch is the ESC key. Keys the PC keyboard
// has no code for are dropped.
void DecodeSysopKeys(const std::vector<SysopKeyEvent>& events, std::deque<std::uint8_t>& out);

// The PC scan code of a cursor-block key with a modifier by its terminfo
// name (kHOM5 Ctrl+Home, kUP3 Alt+Up; the digit is the terminal's modifier
// parameter); 0 for any other name or none.
std::uint8_t ModifiedKeyScan(const char* name);

// The PC scan code of Alt with a character (letters in either case, digits,
// '-' and '='); 0 when there is none.
std::uint8_t AltScanCode(char32_t c);

}  // namespace fm
