// The text output, prompt and input helpers through which every screen and
// menu writes and reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fm {

void Say(std::string_view text);
void SayLine(std::string_view text);
void SayBlankLine();
void SayBlankLines(int n);
void SayRepeat(std::string_view text, int n);
void SayLineRepeat(std::string_view text, int n);
void ScreenReset();
void CursorTo(int column, int row);
// The pause prompt at the cursor; gives the key that ended it.
std::uint8_t PauseKey();
// Reads one edited line of at most maxLength characters.
std::string EditLine(int maxLength, bool keepCase);
std::string InputLine(int maxLength);
// Waits for a key whose upper-case form is in `allowed`; gives that form.
char GetHotKey(std::string_view allowed);

}  // namespace fm
