// Where everything on the play board stands, and the twelve bets. The
// board's drawing, the play panel and the dice turn all take their positions
// and their bets from here; a new bet is one row of kBets.
#pragma once

#include <string_view>

namespace fm::board {

struct Position {
  int column;
  int row;
};

// The six die slots, die 0 to 5 from the left.
inline constexpr int kDieCount = 6;
inline constexpr int kDieRow = 5;
constexpr int DieColumn(int die) { return 2 + 13 * die; }

// The prompt line inside the legend box.
inline constexpr Position kPrompt{4, 16};
inline constexpr int kPromptWidth = 73;

// The play panel's fields around the dice.
inline constexpr int kTimeLeftRow = 3;
inline constexpr int kTimeLeftBlankFrom = 63;  // blanked up to the right edge
inline constexpr int kTimeLeftBlankWidth = 16;
inline constexpr int kPanelRightEdge = 79;  // right-aligned fields end before it
inline constexpr Position kTotalLabel{2, 11};
inline constexpr int kTotalLabelWidth = 15;
inline constexpr Position kTotalValue{2, 12};
inline constexpr int kTotalValueWidth = 18;
inline constexpr int kTurnRow = 14;  // the turn count, the day's score, the jackpot
inline constexpr int kTurnColumn = 2;
inline constexpr int kTodayScoreCentre = 39;

// The legend box: a row per kind of bet from kLegendFirstRow on, and the
// commands' row.
inline constexpr int kLegendFirstRow = 18;
inline constexpr int kCommandRow = 22;

// How a bet is won; each kind has its own legend row.
enum class WinRule {
  HighestOnDie,   // the die of `dice` shows a value no other die beats
  HighestOnPair,  // either die of `dice` does
  AdjacentMatch,  // two neighbouring dice are equal
  AscendingRun,   // three neighbouring dice climb in steps of one
};

struct Bet {
  char key;
  int factor;                // paid for each point bet on a win
  WinRule rule;
  int dice[2];               // 0-based dice of the two Highest rules
  std::string_view litLetters;  // board letters lit beside the bet's own
  Position letter;           // where the bet's key stands
  std::string_view winText;
  std::string_view lossText;
};

inline constexpr Bet kBets[] = {
    {'A', 5, WinRule::HighestOnDie, {0, 0}, "", {8, 3}, "Die 1 was highest, you win ", "Die 1 was NOT highest, you lose "},
    {'B', 5, WinRule::HighestOnDie, {1, 1}, "", {21, 11}, "Die 2 was highest, you win ", "Die 2 was NOT highest, you lose "},
    {'C', 5, WinRule::HighestOnDie, {2, 2}, "", {34, 3}, "Die 3 was highest, you win ", "Die 3 was NOT highest, you lose "},
    {'D', 5, WinRule::HighestOnDie, {3, 3}, "", {47, 11}, "Die 4 was highest, you win ", "Die 4 was NOT highest, you lose "},
    {'E', 5, WinRule::HighestOnDie, {4, 4}, "", {60, 3}, "Die 5 was highest, you win ", "Die 5 was NOT highest, you lose "},
    {'F', 5, WinRule::HighestOnDie, {5, 5}, "", {73, 11}, "Die 6 was highest, you win ", "Die 6 was NOT highest, you lose "},
    {'G', 2, WinRule::HighestOnPair, {0, 2}, "AC", {21, 1}, "Die 1 or 3 was highest, you win ",
     "Die 1 or 3 was NOT highest, you lose "},
    {'H', 2, WinRule::HighestOnPair, {2, 4}, "CE", {47, 1}, "Die 3 or 5 was highest, you win ",
     "Die 3 or 5 was NOT highest, you lose "},
    {'I', 2, WinRule::HighestOnPair, {1, 3}, "BD", {34, 13}, "Die 2 or 4 was highest, you win ",
     "Die 2 or 4 was NOT highest, you lose "},
    {'J', 2, WinRule::HighestOnPair, {3, 5}, "DF", {60, 13}, "Die 4 or 6 was highest, you win ",
     "Die 4 or 6 was NOT highest, you lose "},
    {'P', 3, WinRule::AdjacentMatch, {}, "", {4, 20}, "Two equal dice were adjacent, you win ",
     "Two equal dice NOT were adjacent, you lose "},
    {'S', 10, WinRule::AscendingRun, {}, "", {4, 21}, "Three dice were in ascending numer. order, you win ",
     "Three dice were NOT in ascending numer. order, you lose "},
};

// The legend's rule text for each kind, in the legend's order.
struct RuleLegend {
  WinRule rule;
  std::string_view text;
};
inline constexpr RuleLegend kRuleLegends[] = {
    {WinRule::HighestOnDie, "Highest Number Rolled Must Fall On Chosen Die"},
    {WinRule::HighestOnPair, "Highest Number Rolled Must Fall On One of the Two Die"},
    {WinRule::AdjacentMatch, "2 Dice Adjacent To One Another Must Match"},
    {WinRule::AscendingRun, "3 Consecutive Dice Must Be In Ascending Numerical Order"},
};

// The commands beside the bets, on the legend box's last row.
struct Command {
  int column;  // of the key; the mark stands 3 columns right of it
  char key;
  std::string_view name;
};
inline constexpr Command kCommands[] = {{4, 'Q', "Quit"}, {34, 'R', "Redraw"}, {69, '?', "Help"}};

constexpr const Bet* FindBet(char key) {
  for (const Bet& bet : kBets) {
    if (bet.key == key) return &bet;
  }
  return nullptr;
}

}  // namespace fm::board
