// The play board (six die slots with the bet letters around them and the
// legend box) and the die faces drawn into its slots.
#include <string>
#include <string_view>

#include "door/output.h"
#include "screens/art.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {

namespace {

constexpr Colour kLine{3, 0};
constexpr Colour kLetter{14, 0};
constexpr Colour kMark{15, 0};
constexpr Colour kPayoff{9, 0};
constexpr Colour kDash{12, 0};
constexpr int kSlotColumns[6] = {2, 15, 28, 41, 54, 67};
constexpr int kDieRow = 5;

void DrawBrackets(Canvas& c) {
  // Upper bracket over slots 1, 3 and 5 with G and H; the one cell left of
  // G is a line in black, so it shows as a gap.
  c.Put(8, 1, cp::kTopLeft, kLine);
  c.Repeat(9, 1, 11, cp::kHorizontal, kLine);
  c.Put(20, 1, cp::kHorizontal, Colour{0, 0});
  c.Put(21, 1, 'G', kLetter);
  c.Repeat(23, 1, 11, cp::kHorizontal, kLine);
  c.Put(34, 1, cp::kTopTee, kLine);
  c.Repeat(35, 1, 11, cp::kHorizontal, kLine);
  c.Put(47, 1, 'H', kLetter);
  c.Repeat(49, 1, 11, cp::kHorizontal, kLine);
  c.Put(60, 1, cp::kTopRight, kLine);
  constexpr std::string_view kUpperLetters = "ACE";
  for (int i = 0; i < 3; ++i) {
    int column = 8 + 26 * i;
    c.Put(column, 2, cp::kVertical, kLine);
    c.Put(column, 3, static_cast<std::uint8_t>(kUpperLetters[i]), kLetter);
    c.Put(column, 4, cp::kArrowDown, kLine);
  }

  constexpr std::string_view kLowerLetters = "BDF";
  for (int i = 0; i < 3; ++i) {
    int column = 21 + 26 * i;
    c.Put(column, 10, cp::kArrowUp, kLine);
    c.Put(column, 11, static_cast<std::uint8_t>(kLowerLetters[i]), kLetter);
    c.Put(column, 12, cp::kVertical, kLine);
  }
  // Lower bracket under slots 2, 4 and 6 with I and J.
  c.Put(21, 13, cp::kBottomLeft, kLine);
  c.Repeat(22, 13, 11, cp::kHorizontal, kLine);
  c.Put(34, 13, 'I', kLetter);
  c.Repeat(36, 13, 11, cp::kHorizontal, kLine);
  c.Put(47, 13, cp::kBottomTee, kLine);
  c.Repeat(48, 13, 11, cp::kHorizontal, kLine);
  c.Put(60, 13, 'J', kLetter);
  c.Repeat(62, 13, 11, cp::kHorizontal, kLine);
  c.Put(73, 13, cp::kBottomRight, kLine);
}

// The legend rows: a bet's keys, its payoff and its rule.
struct LegendRow {
  int row;
  std::string_view keys;  // from column 3; a "-" shows in light red
  int payoffColumn;
  std::string_view payoff;
  std::string_view rule;
};
constexpr LegendRow kLegend[] = {
    {18, "A-F", 10, "5:1 Payoff", "Highest Number Rolled Must Fall On Chosen Die"},
    {19, "G-J", 10, "2:1 Payoff", "Highest Number Rolled Must Fall On One of the Two Die"},
    {20, " P", 10, "3:1 Payoff", "2 Dice Adjacent To One Another Must Match"},
    {21, " S", 9, "10:1 Payoff", "3 Consecutive Dice Must Be In Ascending Numerical Order"},
};

struct Command {
  int column;  // of the key; the mark stands 3 columns right of it
  char key;
  std::string_view name;
};
constexpr Command kCommands[] = {{4, 'Q', "Quit"}, {34, 'R', "Redraw"}, {69, '?', "Help"}};

void DrawLegendBox(Canvas& c) {
  c.Put(1, 15, cp::kTopLeft, kLine);
  c.Repeat(2, 15, 77, cp::kHorizontal, kLine);
  c.Put(79, 15, cp::kTopRight, kLine);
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

  for (const LegendRow& legend : kLegend) {
    for (std::size_t i = 0; i < legend.keys.size(); ++i) {
      char ch = legend.keys[i];
      if (ch != ' ') c.Put(3 + static_cast<int>(i), legend.row, static_cast<std::uint8_t>(ch), ch == '-' ? kDash : kLetter);
    }
    c.Put(7, legend.row, cp::kPromptMark, kMark);
    c.Text(legend.payoffColumn, legend.row, legend.payoff, kPayoff);
    c.Put(21, legend.row, cp::kHorizontal, kMark);
    c.Text(23, legend.row, legend.rule, kLine);
  }
  for (const Command& command : kCommands) {
    c.Put(command.column, 22, static_cast<std::uint8_t>(command.key), kLetter);
    c.Put(command.column + 3, 22, cp::kPromptMark, kMark);
    c.Text(command.column + 5, 22, command.name, kPayoff);
  }
}

}  // namespace

void DrawPlayBoard() {
  Canvas canvas;
  DrawBrackets(canvas);
  for (int x : kSlotColumns) DrawDie(canvas, x, kDieRow, 0, kShade);
  DrawLegendBox(canvas);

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
    DoorSetColor(11, 3);
    Say(litPart);
    DoorSetColor(0, 3);
    Say(rest);
    DoorSetColor(15, 0);
  }
}

}  // namespace fm
