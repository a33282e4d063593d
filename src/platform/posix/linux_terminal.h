// The sysop's terminal as the Linux platform holds it: curses' screen and
// what it shows of the console model. Shared by the platform's files.
#pragma once

#include <cstdint>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include "platform/console.h"
#include "platform/posix/linux_platform.h"

namespace fm {

struct LinuxPlatform::Terminal {
  SCREEN* screen = nullptr;
  // How colours are shown: 16 foreground colours, 8 with bold for the
  // bright ones, or none (bold and reverse only).
  enum class Colours { Sixteen, Eight, None } colours = Colours::None;
  bool pairZeroUsed = false;  // too few pairs: pair 0 stands for light grey on black
  ScreenCells shown{};        // what the terminal shows of the model
  bool shownValid = false;
  bool tooSmall = false;
  bool fullRepaint = true;
  bool inputAlive = true;
  int emptyWakes = 0;
  std::uint64_t drawnChanges = ~0ULL;
  int bells = 0;
  int cursorVisible = -1;

  short Pair(int fg, int bg) const;
  void InitColours();
  void Draw(int column, int row, Cell cell);
};

}  // namespace fm
