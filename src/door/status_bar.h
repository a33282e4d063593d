// The sysop's status bar on rows 24 and 25 of the local console: the
// caller, the title, the rate and the times, or the hot keys' help.
#pragma once

#include <cstdint>
#include <optional>

namespace fm {

// What the status bar keeps for the call (in the door's session): which
// layout shows, and the cursor shape it hides the cursor from.
struct StatusBar {
  bool help = false;
  std::optional<std::uint16_t> keptCursorShape;
};

// Draws the bar (after clearing its rows when asked) and leaves the
// cursor, the colour and the window as they were.
void DoorStatusBar(bool clear);
// HOME: between the caller's figures and the hot keys' help.
void ToggleStatusBarHelp();

}  // namespace fm
