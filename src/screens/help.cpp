// The two pages of instructions: plain coloured text, no art.
#include <string>
#include <string_view>

#include "door/output.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {

namespace {

// A text line, its leading blanks sent as spaces. Rows not listed are empty.
struct HelpLine {
  // Screen row counted from 1. Rows in a table must rise, because SayLines moves down and never
  // back: a row at or above the current one would print at once and push the later lines down.
  int row;
  int blanks;
  std::string_view text;
};

constexpr HelpLine kPage1[] = {
    {5, 8, "FlintMARLIN is a dice game based on the classic Sweepstakes"},
    {6, 8, "dice game in which you will be betting on the outcome of the"},
    {7, 8, "roll of six dice.  There are 4 types of bets you can make:"},
    {9, 7, "1) Where the highest number rolled will appear.  (Letters A-F)"},
    {11, 7, "2) Same as #1 but letter chosen will cover 2 dice.  (Letters G-J)"},
    {13, 7, "3) Whether the Dice rolled will produce any Pairs.  You win if"},
    {14, 10, "any 2 dice next to one another match.  (Letter P)"},
    {16, 7, "4) Whether the Dice rolled will produce a Straight. You win"},
    {17, 10, "if 3 consecutive dice appear in numerical sequence, lowest"},
    {18, 10, "to highest.  (Letter S)"},
};

constexpr HelpLine kPage2[] = {
    {2, 8, "If you lose a bet, the number of points you bet are added"},
    {3, 8, "to the Jackpot.  To win the Jackpot, you must roll 6 dice"},
    {4, 8, "of the same value OR a straight (1-6) in forward OR reverse"},
    {5, 8, "order."},
    {7, 8, "You will be given 1,000 points to begin play.  If you lose"},
    {8, 8, "those 1,000 points, your game is over and will be unable to"},
    {9, 8, "play until the next day, when you will be given 1,000 again."},
    {11, 8, "The number of rolls allowed per day is dependant on what"},
    {12, 8, "your sysop has configured."},
    {14, 8, "The the selections/winning payoffs are displayed at the"},
    {15, 8, "bottom of the playing screen."},
};

// Lands on row 17 because page 2 ends on row 15 and SayLines adds an empty row 16. Lengthening
// page 2 moves it down.
constexpr HelpLine kClosingLine{17, 40, "Enjoy, and good luck!"};

std::string Indented(const HelpLine& line) { return std::string(line.blanks, ' ') + std::string(line.text); }

// Writes the lines from row `row` on, an empty line for each row between
// them, and one empty line after the last. Gives the row that follows.
template <std::size_t N>
int SayLines(const HelpLine (&lines)[N], int row) {
  // With row 5 and page 1, the lines for rows 5 to 7 follow each other, then one empty line fills
  // row 8 before the text of row 9.
  for (const HelpLine& line : lines) {
    for (; row < line.row; ++row) SayBlankLine();
    SayLine(Indented(line));
    ++row;
  }
  SayBlankLine();
  return row + 1;
}

// The cursor must be in column 1 when this is called, since the 30 spaces are counted from where
// it stands.
void PauseAtColumn31() {
  SayRepeat(" ", 30);
  PauseKey();
}

}  // namespace

void ShowHelp() {
  ScreenReset();
  DoorSetColor(kCyan, kBlack);
  SayBlankLine();
  std::string square(1, '\xFE');
  // The title between the squares is 18 characters wide and starts in column 29, so the 28 blanks
  // and 18 dashes below underline exactly that part.
  SayLine(std::string(27, ' ') + square + " FlintMARLIN Help " + square);
  DoorSetColor(kWhite, kBlack);
  SayLine(std::string(28, ' ') + std::string(18, '\xC4'));
  SayBlankLine();
  DoorSetColor(kCyan, kBlack);
  // The 5 must match what was sent above: an empty line, the title, its underline and another
  // empty line take rows 1 to 4. Adding a heading line means raising it.
  SayLines(kPage1, 5);
  PauseAtColumn31();

  ScreenReset();
  SayBlankLine();
  // Set again after the reset, which puts the colour back to white on black.
  DoorSetColor(kCyan, kBlack);
  SayLines(kPage2, 2);
  DoorSetColor(kYellow, kBlack);
  SayLine(Indented(kClosingLine));
  SayBlankLine();
  PauseAtColumn31();
}

}  // namespace fm
