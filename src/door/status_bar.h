// The sysop's status bar on rows 24 and 25 of the local console: the
// caller, the title, the rate and the times, or the hot keys' help.
#pragma once

namespace fm {

// Draws the bar (after clearing its rows when asked) and leaves the
// cursor, the colour and the window as they were.
void DoorStatusBar(bool clear);
// HOME: between the caller's figures and the hot keys' help.
void ToggleStatusBarHelp();
// Back to the start state (the caller's figures, no cursor shape kept).
void ResetStatusBar();

}  // namespace fm
