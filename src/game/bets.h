// The twelve bets: what each pays and how it is won, and the roll that wins
// the jackpot. A new bet is one row of kBets (and its letter on the board,
// screens/play_board.h); a new kind of win is a WinRule, its legend text in
// kWinRules and its case in BetWins.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fm {

using Dice = std::array<std::uint8_t, 6>;

enum class WinRule {
  HighestOnDie,   // the die of `dice` shows a value no other die beats
  HighestOnPair,  // either die of `dice` does
  AdjacentMatch,  // two neighbouring dice are equal
  AscendingRun,   // three neighbouring dice climb in steps of one
};

struct Bet {
  char key;
  int factor;  // paid for each point bet on a win
  WinRule rule;
  int dice[2];  // 0-based dice of the two Highest rules
  std::string_view winText;
  std::string_view lossText;
};

inline constexpr Bet kBets[] = {
    {'A', 5, WinRule::HighestOnDie, {0, 0}, "Die 1 was highest, you win ", "Die 1 was NOT highest, you lose "},
    {'B', 5, WinRule::HighestOnDie, {1, 1}, "Die 2 was highest, you win ", "Die 2 was NOT highest, you lose "},
    {'C', 5, WinRule::HighestOnDie, {2, 2}, "Die 3 was highest, you win ", "Die 3 was NOT highest, you lose "},
    {'D', 5, WinRule::HighestOnDie, {3, 3}, "Die 4 was highest, you win ", "Die 4 was NOT highest, you lose "},
    {'E', 5, WinRule::HighestOnDie, {4, 4}, "Die 5 was highest, you win ", "Die 5 was NOT highest, you lose "},
    {'F', 5, WinRule::HighestOnDie, {5, 5}, "Die 6 was highest, you win ", "Die 6 was NOT highest, you lose "},
    {'G', 2, WinRule::HighestOnPair, {0, 2}, "Die 1 or 3 was highest, you win ",
     "Die 1 or 3 was NOT highest, you lose "},
    {'H', 2, WinRule::HighestOnPair, {2, 4}, "Die 3 or 5 was highest, you win ",
     "Die 3 or 5 was NOT highest, you lose "},
    {'I', 2, WinRule::HighestOnPair, {1, 3}, "Die 2 or 4 was highest, you win ",
     "Die 2 or 4 was NOT highest, you lose "},
    {'J', 2, WinRule::HighestOnPair, {3, 5}, "Die 4 or 6 was highest, you win ",
     "Die 4 or 6 was NOT highest, you lose "},
    {'P', 3, WinRule::AdjacentMatch, {}, "Two equal dice were adjacent, you win ",
     "Two equal dice NOT were adjacent, you lose "},
    {'S', 10, WinRule::AscendingRun, {}, "Three dice were in ascending numer. order, you win ",
     "Three dice were NOT in ascending numer. order, you lose "},
};

// Each kind of win as the board's legend words it, in the legend's order.
struct WinRuleText {
  WinRule rule;
  std::string_view text;
};
inline constexpr WinRuleText kWinRules[] = {
    {WinRule::HighestOnDie, "Highest Number Rolled Must Fall On Chosen Die"},
    {WinRule::HighestOnPair, "Highest Number Rolled Must Fall On One of the Two Die"},
    {WinRule::AdjacentMatch, "2 Dice Adjacent To One Another Must Match"},
    {WinRule::AscendingRun, "3 Consecutive Dice Must Be In Ascending Numerical Order"},
};

constexpr const Bet* FindBet(char key) {
  for (const Bet& bet : kBets) {
    if (bet.key == key) return &bet;
  }
  return nullptr;
}

bool BetWins(char key, const Dice& dice);
int PayoffFactor(char key);  // 0 for a key that is no bet
bool IsJackpot(const Dice& dice);

}  // namespace fm
