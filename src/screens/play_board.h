// Where everything on the play board stands: the dice, the prompt, the
// panel's fields, the bets' letters and the legend. The board's drawing and
// the turn's pictures take their positions from here.
#pragma once

#include <span>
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

// Where each bet's key stands on the board, and the letters lit beside it
// while it is played (a pair bet's two dice). A die bet's letter has an
// arrow to its die. Each bet of the game's table (game/bets.h) has its row.
struct BetLetter {
  char key;
  Position at;
  std::string_view litBeside;
  bool pointsAtDie;
};
inline constexpr BetLetter kBetLetters[] = {
    {'A', {8, 3}, "", true},    {'B', {21, 11}, "", true},  {'C', {34, 3}, "", true},
    {'D', {47, 11}, "", true},  {'E', {60, 3}, "", true},   {'F', {73, 11}, "", true},
    {'G', {21, 1}, "AC", false}, {'H', {47, 1}, "CE", false}, {'I', {34, 13}, "BD", false},
    {'J', {60, 13}, "DF", false}, {'P', {4, 20}, "", false},  {'S', {4, 21}, "", false},
};

constexpr const BetLetter* FindBetLetter(char key) {
  for (const BetLetter& letter : kBetLetters) {
    if (letter.key == key) return &letter;
  }
  return nullptr;
}

// What the board shows of the game's rules, handed to it by the game: a
// legend row for each kind of bet (the keys from first to last, or the one
// key where it stands, the payoff and the rule's words), and the turn's
// commands in the command row's places.
struct LegendRow {
  char firstKey;
  char lastKey;
  int factor;
  std::string_view rule;
};
struct BoardCommand {
  char key;
  std::string_view name;
};
inline constexpr int kCommandColumns[] = {4, 34, 69};  // of the key; its mark 3 columns right
struct PlayBoardView {
  std::span<const LegendRow> legend;
  std::span<const BoardCommand> commands;
};

}  // namespace fm::board
