#include <string>

#include "datafiles/rules.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/platform.h"
#include "game/game.h"
#include "screens/play_board.h"
#include "screens/screens.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {
namespace {

using board::kPrompt;

std::string GroupedCount(std::int32_t value) { return GroupThousands(IntegerText(value)); }

void RefuseBet(std::string_view before, const std::string& maximum, std::string_view after) {
  ClearPromptLine();
  DoorGotoXY(kPrompt.column, kPrompt.row);
  DoorSetColor(kYellow, kBlack);
  Say(before);
  if (!maximum.empty()) {
    DoorSetColor(kLightBlue, kBlack);
    Say(maximum);
    DoorSetColor(kCyan, kBlack);
    Say(after);
  }
  Session().platform.Delay(2000);
}

// A panel field: "label : value", the label cyan, the colon white and the
// value light cyan.
void SayField(std::string_view label, const std::string& value) {
  DoorSetColor(kCyan, kBlack);
  Say(std::string(label) + " ");
  DoorSetColor(kWhite, kBlack);
  Say(": ");
  DoorSetColor(kLightCyan, kBlack);
  Say(value);
}
int FieldWidth(std::string_view label, const std::string& value) {
  return static_cast<int>(label.size() + 3 + value.size());
}

}  // namespace

void ClearPromptLine() {
  DoorGotoXY(kPrompt.column, kPrompt.row);
  DoorSetColor(kLightBlue, kBlack);
  SayRepeat(" ", board::kPromptWidth);
  DoorGotoXY(kPrompt.column, kPrompt.row);
}

void ShowTurnMessage(std::string_view text) {
  ClearPromptLine();
  DoorGotoXY(kPrompt.column, kPrompt.row);
  DoorSetColor(kYellow, kBlack);
  Say(text);
  Session().platform.Delay(2500);
}

void EnterBet(GameState& game) {
  for (;;) {
    ClearPromptLine();
    DoorGotoXY(kPrompt.column, kPrompt.row);
    DoorSetColor(kCyan, kBlack);
    const std::string maximum = PointsText(game.CurrentPlayer.TotalScore);
    Say("Enter bet, ");
    DoorSetColor(kLightBlue, kBlack);
    Say(maximum);
    DoorSetColor(kCyan, kBlack);
    Say(" max ");
    DoorSetColor(kWhite, kBlack);
    Say(": ");
    DoorSetColor(kLightCyan, kBlack);
    const std::string text = InputLine(10);
    const SixByteReal amount = TextToReal(text);
    // An amount beyond the format reads as 0 but is no bet of 0.
    const int overflow = TextToRealOverflow(text);
    // A bet below zero would pay on a loss and drain the jackpot; one of
    // nothing (an empty entry, a text that is no number) would roll for
    // the jackpot at no risk.
    if (overflow < 0 || (overflow == 0 && amount.ToDouble() < kSmallestBet)) {
      RefuseBet("The smallest bet is 1 point!", "", "");
      continue;
    }
    if (overflow == 0 && game.CurrentPlayer.TotalScore >= amount) {
      game.CurrentBet = amount;
      return;
    }
    RefuseBet("Too much!  Maximum is ", maximum, "!");
  }
}

namespace {

void DrawTimeLeft() {
  using namespace board;
  DoorSetColor(kCyan, kBlack);
  DoorGotoXY(kTimeLeftBlankFrom, kTimeLeftRow);
  SayRepeat(" ", kTimeLeftBlankWidth);
  const std::string minutes = GroupedCount(DoorMinutesLeft());
  DoorGotoXY(kPanelRightEdge - FieldWidth("Time Left", minutes), kTimeLeftRow);
  SayField("Time Left", minutes);
}

}  // namespace

void DrawTimeLeftInPassing() {
  const Console& screen = Session().platform.Screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  const int foreground = DoorGetForeground();
  const int background = DoorGetBackground();
  DrawTimeLeft();
  DoorSetColor(foreground, background);
  DoorGotoXY(column, row);
}

void DrawPlayPanel(const GameState& game) {
  using namespace board;
  const PlayerRecord& player = game.CurrentPlayer;
  DrawTimeLeft();

  DoorGotoXY(kTotalLabel.column, kTotalLabel.row);
  SayRepeat(" ", kTotalLabelWidth);
  DoorGotoXY(kTotalLabel.column, kTotalLabel.row);
  DoorSetColor(kCyan, kBlack);
  Say("Total Score");

  DoorGotoXY(kTotalValue.column, kTotalValue.row);
  SayRepeat(" ", kTotalValueWidth);
  DoorGotoXY(kTotalValue.column, kTotalValue.row);
  DoorSetColor(kLightCyan, kBlack);
  Say(PointsText(player.TotalScore));

  DoorGotoXY(1, kTurnRow);
  SayRepeat(" ", kPanelRightEdge);
  DoorGotoXY(kTurnColumn, kTurnRow);
  DoorSetColor(kCyan, kBlack);
  Say("Turn ");
  DoorSetColor(kLightCyan, kBlack);
  Say(GroupedCount(player.RollsToday));
  DoorSetColor(kCyan, kBlack);
  Say(" of ");
  DoorSetColor(kLightCyan, kBlack);
  Say(GroupedCount(player.RollsAllowed));

  const std::string today = PointsText(player.TodayScore);
  DoorGotoXY(kTodayScoreCentre - FieldWidth("Today's Score", today) / 2, kTurnRow);
  SayField("Today's Score", today);

  const std::string jackpot = PointsText(game.GameSettings.JackpotAmount);
  DoorGotoXY(kPanelRightEdge - FieldWidth("Jackpot", jackpot), kTurnRow);
  SayField("Jackpot", jackpot);
}

void RedrawPlayScreen(const GameState& game) {
  DrawPlayBoard();
  DrawPlayPanel(game);
  for (int n = 0; n < board::kDieCount; ++n) {
    const int value = game.DiceRolled[n];
    if (value >= 1 && value <= 6) DrawDieFace(value, board::DieColumn(n), board::kDieRow);
  }
}

}  // namespace fm
