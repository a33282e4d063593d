// The play board (six die slots with the bet letters around them and the
// legend box) and the die faces drawn into its slots.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "door/output.h"
#include "screens/art.h"
#include "screens/play_board.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {

namespace {

constexpr Colour kLine{kCyan, kBlack};
constexpr Colour kLetter{kYellow, kBlack};
constexpr Colour kMark{kWhite, kBlack};
constexpr Colour kPayoff{kLightBlue, kBlack};
constexpr Colour kDash{kLightRed, kBlack};
constexpr int kLegendTop = 15;
// The brackets of the pair bets and the die bets' arrows; the letters
// themselves come from the bet table.
void DrawBrackets(Canvas& c) {
  // Upper bracket over slots 1, 3 and 5 with G and H; the one cell left of
  // G is a line in black, so it shows as a gap.
  c.Put(8, 1, cp::kTopLeft, kLine);
  c.Repeat(9, 1, 11, cp::kHorizontal, kLine);
  c.Put(20, 1, cp::kHorizontal, Colour{kBlack, kBlack});
  c.Repeat(23, 1, 11, cp::kHorizontal, kLine);
  c.Put(34, 1, cp::kTopTee, kLine);
  c.Repeat(35, 1, 11, cp::kHorizontal, kLine);
  c.Repeat(49, 1, 11, cp::kHorizontal, kLine);
  c.Put(60, 1, cp::kTopRight, kLine);
  // Lower bracket under slots 2, 4 and 6 with I and J.
  c.Put(21, 13, cp::kBottomLeft, kLine);
  c.Repeat(22, 13, 11, cp::kHorizontal, kLine);
  c.Repeat(36, 13, 11, cp::kHorizontal, kLine);
  c.Put(47, 13, cp::kBottomTee, kLine);
  c.Repeat(48, 13, 11, cp::kHorizontal, kLine);
  c.Repeat(62, 13, 11, cp::kHorizontal, kLine);
  c.Put(73, 13, cp::kBottomRight, kLine);

  for (const board::BetLetter& letter : board::kBetLetters) {
    const board::Position at = letter.at;
    if (at.row >= kLegendTop) continue;  // its key stands in the legend
    c.Put(at.column, at.row, static_cast<std::uint8_t>(letter.key), kLetter);
    if (!letter.pointsAtDie) continue;
    // A die bet's letter points at its die: down from above, up from below.
    const bool above = at.row < board::kDieRow;
    c.Put(at.column, above ? at.row - 1 : at.row + 1, cp::kVertical, kLine);
    c.Put(at.column, above ? at.row + 1 : at.row - 1, above ? cp::kArrowDown : cp::kArrowUp, kLine);
  }
}

// A legend row: the keys of the bets of one kind ("A-F", or the one key
// where it stands), the payoff ending at column 19 and the rule.
void DrawLegendRow(Canvas& c, int row, const board::LegendRow& legend) {
  const board::BetLetter* one = legend.firstKey == legend.lastKey ? board::FindBetLetter(legend.firstKey) : nullptr;
  if (one) {
    c.Put(one->at.column, row, static_cast<std::uint8_t>(legend.firstKey), kLetter);
  } else {
    c.Put(3, row, static_cast<std::uint8_t>(legend.firstKey), kLetter);
    c.Put(4, row, '-', kDash);
    c.Put(5, row, static_cast<std::uint8_t>(legend.lastKey), kLetter);
  }
  c.Put(7, row, cp::kPromptMark, kMark);
  const std::string payoff = std::to_string(legend.factor) + ":1 Payoff";
  c.Text(20 - static_cast<int>(payoff.size()), row, payoff, kPayoff);
  c.Put(21, row, cp::kHorizontal, kMark);
  c.Text(23, row, legend.rule, kLine);
}

void DrawLegendBox(Canvas& c, const board::PlayBoardView& view) {
  c.Put(1, kLegendTop, cp::kTopLeft, kLine);
  c.Repeat(2, kLegendTop, 77, cp::kHorizontal, kLine);
  c.Put(79, kLegendTop, cp::kTopRight, kLine);
  c.Put(1, 17, cp::kLeftTee, kLine);
  c.Repeat(2, 17, 77, cp::kHorizontal, kLine);
  c.Put(79, 17, cp::kRightTee, kLine);
  for (int row : {16, 18, 19, 20, 21, 22}) {
    c.Put(1, row, cp::kVertical, kLine);
    c.Put(79, row, cp::kVertical, kLine);
  }
  c.Put(1, 23, cp::kBottomLeft, kLine);
  c.Repeat(2, 23, 77, cp::kHorizontal, kLine);
  c.Put(79, 23, cp::kBottomRight, kLine);

  int row = board::kLegendFirstRow;
  for (const board::LegendRow& legend : view.legend) DrawLegendRow(c, row++, legend);
  const std::size_t places = std::min(view.commands.size(), std::size(board::kCommandColumns));
  for (std::size_t i = 0; i < places; ++i) {
    const board::BoardCommand& command = view.commands[i];
    const int column = board::kCommandColumns[i];
    c.Put(column, board::kCommandRow, static_cast<std::uint8_t>(command.key), kLetter);
    c.Put(column + 3, board::kCommandRow, cp::kPromptMark, kMark);
    c.Text(column + 5, board::kCommandRow, command.name, kPayoff);
  }
}

}  // namespace

void DrawBoard(const board::PlayBoardView& view) {
  Canvas canvas;
  DrawBrackets(canvas);
  for (int die = 0; die < board::kDieCount; ++die) DrawDie(canvas, board::DieColumn(die), board::kDieRow, 0, kShade);
  DrawLegendBox(canvas, view);

  ArtWriter art;
  art.Reset();
  art.Rows(canvas, 1, 23, ArtEnd::kResetStay);
}

void DrawDieFace(int value, int x, int y) {
  DieCells die = DieDrawing(value, kDark);
  for (int k = 0; k < kDieHeight; ++k) {
    // The lit part: the left line and the top line, or the blanks up to the
    // row's first pip.
    int lit = k == 0 ? kDieWidth - 2 : k == kDieHeight - 1 ? 2 : FirstPipOffset(die, k);
    std::string litPart, rest;
    for (int c = 0; c < kDieWidth; ++c) (c < lit ? litPart : rest) += static_cast<char>(die[k][c].ch);
    DoorGotoXY(x, y + k);
    DoorSetColor(kLightCyan, kCyan);
    Say(litPart);
    DoorSetColor(kBlack, kCyan);
    Say(rest);
    DoorSetColor(kWhite, kBlack);
  }
}

}  // namespace fm
