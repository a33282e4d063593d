// The fixed screens of the game: title, menus, message boxes, record
// frames, help, play board and dice faces, and the top-ten bulletin file.
// Every screen writes through the text helpers and the door output, so the
// caller and the sysop see the same picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/records.h"
#include "base/six_byte_real.h"
#include "base/version.h"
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
// The menu's key, read in its prompt box and echoed white on cyan.
char AskMenuKey(std::string_view keys);
// The chosen entry's word after the key, and the line ended.
void ShowMenuEcho(std::string_view word);

// Message boxes. The three "out of" notices return after a key; the two
// holding notices return at once.
void ShowOutOfPoints();
void ShowOutOfRolls();
void ShowOutOfTime();
void ShowRolloverNotice();
void ShowWritingBulletins();

// Record frames, without their figures. The cursor is left at column 1 of
// the frame's bottom row.
void ShowYourInfoFrame();
void ShowHighScoresFrame();
void ShowMonthlyChampsFrame();
// The record views: each frame with its record's figures, returning after
// a key. The high scores are drawn over the screen as it is; the monthly
// champions clear it first.
void ShowPlayerInfo(const PlayerRecord& player);
void ShowHighScoreTable(const HighScoreTable& table);
void ShowHallOfFame(const HallOfFame& hall);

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

// The turn's pictures on the board.
// The panel's figures around the dice: the time left, the player's total,
// turns and day's score, and the jackpot.
void DrawPlayPanel(const PlayerRecord& player, SixByteReal jackpot);
// The panel's time left drawn again, the cursor and colour left as they
// were: for the sysop's F6 and F7 while the board is up.
void DrawTimeLeftInPassing();
// The prompt line blanked, the cursor at its start.
void ClearPromptLine();
// A turn's message on the prompt line, and the pause to read it.
void ShowTurnMessage(std::string_view text);
// "Your choice : ", the cursor after it.
void ShowChoicePrompt();
// The chosen key's letter lit and its word on the prompt line.
void EchoChoice(char key, std::string_view echo);
// "Enter bet, <maximum> max : ", the cursor after it in the entry's colour.
void ShowBetPrompt(const std::string& maximum);
// A bet refused, and the pause to read why.
void ShowBetTooSmall();
void ShowBetTooLarge(const std::string& maximum);
// The jackpot's banner on the prompt line, with ten bells when they are on.
void ShowJackpotBanner(bool bells);
// A bet's letter blinking while it is played, and back; a key with no
// letter (a command) only changes the colour. The cursor stays where it is.
void LightBetLetter(char letter);
void UnlightBetLetter(char letter);
// The letters lit beside a bet's own (a pair bet's two dice).
void LightLettersBeside(char key);
void UnlightLettersBeside(char key);
// Die `die` (0 to 5) of the board showing `value` (0: blank).
void DrawDieInSlot(int die, int value);
// The dice that have a value (1 to 6) drawn in their slots.
void DrawDiceShown(std::span<const std::uint8_t, board::kDieCount> dice);

// The sysop menu's number entry under the menu: the line about the value
// as it is, centred on row 20, and the prompt, the cursor after it in the
// entry's colour.
void ShowNumberPrompt(const std::string& lineShownFirst, std::string_view prompt);
// The notice that the door waits for another node to let go of a data
// file, on the lines below the cursor.
void ShowWaitingFor(std::string_view fileName);

// The caller's line and the number of players, on the sysop's console only.
void ShowSysopInfo(std::int32_t playerCount);

// Without ANSI the caller cannot play: the notice, returning after a key.
void ShowAnsiRequired();
// The program's name and version, in the credits and the status bar.
inline constexpr std::string_view kProductName = "FlintMARLIN";
inline const std::string_view kVersion = ShownVersion();
// The credits at the end of every call.
void ShowExitCredits();

}  // namespace fm
