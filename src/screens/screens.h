// The fixed screens of the game: title, menus, message boxes, record
// frames, help, play board and dice faces, and the top-ten bulletin file.
// Every screen writes through the text helpers and the door output, so the
// caller and the sysop see the same picture.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datafiles/records.h"
#include "base/six_byte_real.h"
#include "screens/play_board.h"

namespace fm {

// Title screen; returns after a key at the pause prompt.
void ShowTitle();

// A menu: a panel with a list box of the items above a one-line prompt
// box. Clears the screen and parks the cursor in the prompt box (column 36,
// the row below the last item plus 4).
struct MenuItem {
  char key;  // 0: a separator row
  std::string_view label;
};
inline constexpr MenuItem kMenuSeparator{0, {}};
void ShowMenu(std::span<const MenuItem> items);

// Message boxes. The three "out of" notices return after a key; the two
// holding notices return at once.
void ShowOutOfPoints();
void ShowOutOfRolls();
void ShowOutOfTime();
void ShowRolloverNotice();
void ShowWritingBulletins();

// Record frames; the game writes the figures into their free places. The
// cursor is left at column 1 of the frame's bottom row.
void ShowYourInfoFrame();
void ShowHighScoresFrame();
void ShowMonthlyChampsFrame();

// The day's best player and score (the settings' TodayHighName and
// TodayHighScore) centred in a panel; returns after a key.
void ShowTodaysHigh(const std::string& todayHighName, SixByteReal todayHighScore);

// Two pages of instructions, each ending with a pause.
void ShowHelp();

// The play board with six blank dice and the game's legend and commands;
// ends at column 1 of row 23 with the attributes reset.
void DrawBoard(const board::PlayBoardView& view);
// One die face, value 0 (blank) to 6, top-left cell at (x, y). Draws
// columns x..x+12 of rows y..y+4 only; ends in colour 15/0.
void DrawDieFace(int value, int x, int y);

}  // namespace fm
