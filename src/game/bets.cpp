#include "game/bets.h"

namespace fm {
namespace {

// Die n (0-based) shows a value no other die beats.
bool IsHighest(const Dice& dice, int n) {
  for (int i = 0; i < 6; ++i) {
    if (dice[i] > dice[n]) return false;
  }
  return true;
}

}  // namespace

bool BetWins(char key, const Dice& dice) {
  const Bet* bet = FindBet(key);
  if (!bet) return false;
  switch (bet->rule) {
    case WinRule::HighestOnDie:
      return IsHighest(dice, bet->dice[0]);
    case WinRule::HighestOnPair:
      return IsHighest(dice, bet->dice[0]) || IsHighest(dice, bet->dice[1]);
    case WinRule::AdjacentMatch:
      for (int i = 0; i < 5; ++i) {
        if (dice[i] == dice[i + 1]) return true;
      }
      return false;
    case WinRule::AscendingRun:
      for (int i = 0; i < 4; ++i) {
        if (dice[i + 1] == dice[i] + 1 && dice[i + 2] == dice[i] + 2) return true;
      }
      return false;
  }
  return false;
}

int PayoffFactor(char key) {
  const Bet* bet = FindBet(key);
  return bet ? bet->factor : 0;
}

bool IsJackpot(const Dice& dice) {
  bool up = true, down = true, equal = true;
  for (int i = 0; i < 6; ++i) {
    if (dice[i] != i + 1) up = false;
    if (dice[i] != 6 - i) down = false;
    if (dice[i] != dice[0]) equal = false;
  }
  return up || down || equal;
}

}  // namespace fm
