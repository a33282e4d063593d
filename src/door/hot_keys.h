// The sysop's hot keys on the local keyboard: F6 and F7 take and give five
// minutes, F9 ends the call, F10 opens a chat, Alt+D drops to a shell and
// HOME switches the status bar's help.
#pragma once

#include <cstdint>

namespace fm {

// The next key of the sysop's keyboard (KeyPressed said one waits): a
// character, or 0 after an extended key, which is acted on here.
std::uint8_t ReadLocalKey();

// Called after the sysop's F6 or F7 changed the caller's time, so that a
// screen that shows the time left can show the new one; null for none.
void SetTimeChangedHandler(void (*handler)());

}  // namespace fm
