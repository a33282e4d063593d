#include <string>

#include "datafiles/rules.h"
#include "game/game.h"
#include "screens/screens.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {

void EnterBet(GameState& game) {
  for (;;) {
    const std::string maximum = PointsText(game.CurrentPlayer.TotalScore);
    ShowBetPrompt(maximum);
    const std::string text = InputLine(10);
    const SixByteReal amount = TextToReal(text);
    // An amount beyond the format reads as 0 but is no bet of 0.
    const int overflow = TextToRealOverflow(text);
    // A bet below zero would pay on a loss and drain the jackpot; one of
    // nothing (an empty entry, a text that is no number) would roll for
    // the jackpot at no risk.
    if (overflow < 0 || (overflow == 0 && amount.ToDouble() < kSmallestBet)) {
      ShowBetTooSmall();
      continue;
    }
    if (overflow == 0 && game.CurrentPlayer.TotalScore >= amount) {
      game.CurrentBet = amount;
      return;
    }
    ShowBetTooLarge(maximum);
  }
}

void DrawPlayPanel(const GameState& game) { DrawPlayPanel(game.CurrentPlayer, game.GameSettings.JackpotAmount); }

void RedrawPlayScreen(const GameState& game) {
  DrawPlayBoard();
  DrawPlayPanel(game);
  DrawDiceShown(game.DiceRolled);
}

}  // namespace fm
