#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/platform/platform.h"
#include "game/game.h"
#include "screens/screens.h"
#include "text/format.h"
#include "text/say.h"

namespace fm {
namespace {

constexpr int kPromptColumn = 4;
constexpr int kPromptRow = 16;
constexpr int kPromptWidth = 73;

std::string Grouped(SixByteReal value) { return GroupThousands(RealToDigits(value, 10)); }
std::string GroupedCount(std::int32_t value) { return GroupThousands(IntegerText(value)); }

void RefuseBet(std::string_view before, const std::string& maximum, std::string_view after) {
  ClearPromptLine();
  DoorGotoXY(kPromptColumn, kPromptRow);
  DoorSetColor(14, 0);
  Say(before);
  if (!maximum.empty()) {
    DoorSetColor(9, 0);
    Say(maximum);
    DoorSetColor(3, 0);
    Say(after);
  }
  ThePlatform().Delay(2000);
}

}  // namespace

void ClearPromptLine() {
  DoorGotoXY(kPromptColumn, kPromptRow);
  DoorSetColor(9, 0);
  SayRepeat(" ", kPromptWidth);
  DoorGotoXY(kPromptColumn, kPromptRow);
}

void ShowTurnMessage(std::string_view text) {
  ClearPromptLine();
  DoorGotoXY(kPromptColumn, kPromptRow);
  DoorSetColor(14, 0);
  Say(text);
  ThePlatform().Delay(2500);
}

void EnterBet(GameState& game) {
  for (;;) {
    ClearPromptLine();
    DoorGotoXY(kPromptColumn, kPromptRow);
    DoorSetColor(3, 0);
    const std::string maximum = Grouped(game.CurrentPlayer.TotalScore);
    Say("Enter bet, ");
    DoorSetColor(9, 0);
    Say(maximum);
    DoorSetColor(3, 0);
    Say(" max ");
    DoorSetColor(15, 0);
    Say(": ");
    DoorSetColor(11, 0);
    const std::string text = InputLine(10);
    const SixByteReal amount = TextToReal(text);
    // An amount beyond the format reads as 0 but is no bet of 0.
    const int overflow = TextToRealOverflow(text);
    // A bet below zero would pay on a loss and drain the jackpot.
    if (amount.ToDouble() < 0 || overflow < 0) {
      RefuseBet("No bets below zero!", "", "");
      continue;
    }
    if (overflow == 0 && game.CurrentPlayer.TotalScore >= amount) {
      game.CurrentBet = amount;
      return;
    }
    RefuseBet("Too much!  Maximum is ", maximum, "!");
  }
}

void DrawPlayPanel(const GameState& game) {
  const PlayerRecord& player = game.CurrentPlayer;
  DoorSetColor(3, 0);
  DoorGotoXY(63, 3);
  SayRepeat(" ", 16);
  std::string t = GroupedCount(DoorMinutesLeft());
  DoorGotoXY(79 - static_cast<int>(std::string("Time Left : ").size() + t.size()), 3);
  Say("Time Left ");
  DoorSetColor(15, 0);
  Say(": ");
  DoorSetColor(11, 0);
  Say(t);

  DoorGotoXY(2, 11);
  SayRepeat(" ", 15);
  DoorGotoXY(2, 11);
  DoorSetColor(3, 0);
  Say("Total Score");

  t = Grouped(player.TotalScore);
  DoorGotoXY(2, 12);
  SayRepeat(" ", 18);
  DoorGotoXY(2, 12);
  DoorSetColor(11, 0);
  Say(t);

  DoorGotoXY(1, 14);
  SayRepeat(" ", 79);
  DoorGotoXY(2, 14);
  DoorSetColor(3, 0);
  Say("Turn ");
  DoorSetColor(11, 0);
  Say(GroupedCount(player.RollsToday));
  DoorSetColor(3, 0);
  Say(" of ");
  DoorSetColor(11, 0);
  Say(GroupedCount(player.RollsAllowed));

  t = Grouped(player.TodayScore);
  std::string s = "Today's Score : " + t;
  DoorGotoXY(39 - static_cast<int>(s.size()) / 2, 14);
  DoorSetColor(3, 0);
  Say("Today's Score ");
  DoorSetColor(15, 0);
  Say(": ");
  DoorSetColor(11, 0);
  Say(t);

  t = Grouped(game.GameSettings.JackpotAmount);
  s = "Jackpot : " + t;
  DoorGotoXY(79 - static_cast<int>(s.size()), 14);
  DoorSetColor(3, 0);
  Say("Jackpot ");
  DoorSetColor(15, 0);
  Say(": ");
  DoorSetColor(11, 0);
  Say(t);
}

void RedrawPlayScreen(const GameState& game) {
  DrawPlayBoard();
  DrawPlayPanel(game);
  for (int n = 0; n < 6; ++n) {
    const int value = game.DiceRolled[n];
    if (value >= 1 && value <= 6) DrawDieFace(value, 2 + 13 * n, 5);
  }
}

}  // namespace fm
