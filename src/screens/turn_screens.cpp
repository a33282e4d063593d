// The turn's pictures on the play board: the panel's figures, the prompt
// line (the choice, the bet, the turn's messages, the jackpot), the bets'
// letters lit while they are played and the dice in their slots.
#include <string>
#include <string_view>

#include "base/format.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/platform.h"
#include "screens/play_board.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {
namespace {

using board::kPrompt;

std::string GroupedCount(std::int32_t value) { return GroupThousands(IntegerText(value)); }

// The prompt line cleared and the cursor at its start in `foreground`.
void StartPromptLine(int foreground) {
  ClearPromptLine();
  DoorGotoXY(kPrompt.column, kPrompt.row);
  DoorSetColor(foreground, kBlack);
}

void RefuseBet(std::string_view before, const std::string& maximum, std::string_view after) {
  StartPromptLine(kYellow);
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

void DrawTimeLeft() {
  using namespace board;
  DoorSetColor(kCyan, kBlack);
  DoorGotoXY(kTimeLeftBlankFrom, kTimeLeftRow);
  SayRepeat(" ", kTimeLeftBlankWidth);
  const std::string minutes = GroupedCount(DoorMinutesLeft());
  DoorGotoXY(kPanelRightEdge - FieldWidth("Time Left", minutes), kTimeLeftRow);
  SayField("Time Left", minutes);
}

std::string JackpotBanner() {
  std::string banner(9, ' ');
  for (int i = 0; i < 10; ++i) banner += "\xFE ";
  banner += "   J A C K P O T    ";
  for (int i = 0; i < 10; ++i) {
    if (i > 0) banner += ' ';
    banner += '\xFE';
  }
  return banner;
}

// A command key has no letter of its own; only the colour changes.
void MarkBetLetter(char letter, int background) {
  Console& screen = Session().platform.Screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  const board::BetLetter* bet = board::FindBetLetter(letter);
  if (bet) DoorGotoXY(bet->at.column, bet->at.row);
  DoorSetColor(kYellow, background);
  if (bet) Say(std::string(1, letter));
  DoorGotoXY(column, row);
}

std::string_view LettersBeside(char key) {
  const board::BetLetter* bet = board::FindBetLetter(key);
  return bet ? bet->litBeside : std::string_view{};
}

}  // namespace

void ClearPromptLine() {
  DoorGotoXY(kPrompt.column, kPrompt.row);
  DoorSetColor(kLightBlue, kBlack);
  SayRepeat(" ", board::kPromptWidth);
  DoorGotoXY(kPrompt.column, kPrompt.row);
}

void ShowTurnMessage(std::string_view text) {
  StartPromptLine(kYellow);
  Say(text);
  Session().platform.Delay(2500);
}

void ShowChoicePrompt() {
  StartPromptLine(kLightBlue);
  Say("Your choice ");
  DoorSetColor(kWhite, kBlack);
  Say(": ");
}

void EchoChoice(char key, std::string_view echo) {
  LightBetLetter(key);
  DoorSetColor(kLightCyan, kBlack);
  Say(echo);
}

void ShowBetPrompt(const std::string& maximum) {
  StartPromptLine(kCyan);
  Say("Enter bet, ");
  DoorSetColor(kLightBlue, kBlack);
  Say(maximum);
  DoorSetColor(kCyan, kBlack);
  Say(" max ");
  DoorSetColor(kWhite, kBlack);
  Say(": ");
  DoorSetColor(kLightCyan, kBlack);
}

void ShowBetTooSmall() { RefuseBet("The smallest bet is 1 point!", "", ""); }
void ShowBetTooLarge(const std::string& maximum) { RefuseBet("Too much!  Maximum is ", maximum, "!"); }

void ShowJackpotBanner(bool bells) {
  ClearPromptLine();
  DoorGotoXY(kPrompt.column, kPrompt.row);
  DoorSetColor(kWhite, Blinking(kBlack));
  if (bells) Say(std::string(10, '\x07'));
  Say(JackpotBanner());
}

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

void DrawPlayPanel(const PlayerRecord& player, SixByteReal jackpotAmount) {
  using namespace board;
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

  const std::string jackpot = PointsText(jackpotAmount);
  DoorGotoXY(kPanelRightEdge - FieldWidth("Jackpot", jackpot), kTurnRow);
  SayField("Jackpot", jackpot);
}

void LightBetLetter(char letter) { MarkBetLetter(letter, Blinking(kBlack)); }
void UnlightBetLetter(char letter) { MarkBetLetter(letter, kBlack); }

void LightLettersBeside(char key) {
  for (char letter : LettersBeside(key)) LightBetLetter(letter);
}
void UnlightLettersBeside(char key) {
  for (char letter : LettersBeside(key)) UnlightBetLetter(letter);
}

void DrawDieInSlot(int die, int value) { DrawDieFace(value, board::DieColumn(die), board::kDieRow); }

void DrawDiceShown(std::span<const std::uint8_t, board::kDieCount> dice) {
  for (int n = 0; n < board::kDieCount; ++n) {
    const int value = dice[static_cast<std::size_t>(n)];
    if (value >= 1 && value <= 6) DrawDieInSlot(n, value);
  }
}

}  // namespace fm
