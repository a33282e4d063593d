#include <string>

#include "datafiles/datafiles.h"
#include "datafiles/guarded_write.h"
#include "door/input.h"
#include "door/output.h"
#include "door/platform/platform.h"
#include "game/game.h"
#include "screens/screens.h"
#include "text/format.h"
#include "text/say.h"

namespace fm {
namespace {

struct BetKind {
  char key;
  int factor;
  std::string_view litDice;  // board letters lit while the bet runs
  std::string_view winText;
  std::string_view lossText;
};

constexpr BetKind kBets[] = {
    {'A', 5, "", "Die 1 was highest, you win ", "Die 1 was NOT highest, you lose "},
    {'B', 5, "", "Die 2 was highest, you win ", "Die 2 was NOT highest, you lose "},
    {'C', 5, "", "Die 3 was highest, you win ", "Die 3 was NOT highest, you lose "},
    {'D', 5, "", "Die 4 was highest, you win ", "Die 4 was NOT highest, you lose "},
    {'E', 5, "", "Die 5 was highest, you win ", "Die 5 was NOT highest, you lose "},
    {'F', 5, "", "Die 6 was highest, you win ", "Die 6 was NOT highest, you lose "},
    {'G', 2, "AC", "Die 1 or 3 was highest, you win ", "Die 1 or 3 was NOT highest, you lose "},
    {'H', 2, "CE", "Die 3 or 5 was highest, you win ", "Die 3 or 5 was NOT highest, you lose "},
    {'I', 2, "BD", "Die 2 or 4 was highest, you win ", "Die 2 or 4 was NOT highest, you lose "},
    {'J', 2, "DF", "Die 4 or 6 was highest, you win ", "Die 4 or 6 was NOT highest, you lose "},
    {'P', 3, "", "Two equal dice were adjacent, you win ", "Two equal dice NOT were adjacent, you lose "},
    {'S', 10, "", "Three dice were in ascending numer. order, you win ",
     "Three dice were NOT in ascending numer. order, you lose "},
};

const BetKind* FindBet(char key) {
  for (const auto& bet : kBets) {
    if (bet.key == key) return &bet;
  }
  return nullptr;
}

struct BoardPosition {
  char letter;
  int column;
  int row;
};

constexpr BoardPosition kLetterPositions[] = {
    {'A', 8, 3},  {'B', 21, 11}, {'C', 34, 3},  {'D', 47, 11}, {'E', 60, 3},  {'F', 73, 11},
    {'G', 21, 1}, {'H', 47, 1},  {'I', 34, 13}, {'J', 60, 13}, {'P', 4, 20},  {'S', 4, 21},
};

constexpr int kDiceRow = 5;
constexpr int DieColumn(int index) { return 2 + 13 * index; }

// Die n (0-based) shows a value no other die beats.
bool IsHighest(const Dice& dice, int n) {
  for (int i = 0; i < 6; ++i) {
    if (dice[i] > dice[n]) return false;
  }
  return true;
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

void MarkBetLetter(char letter, int background) {
  Console& screen = ThePlatform().Screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  for (const auto& position : kLetterPositions) {
    if (position.letter == letter) DoorGotoXY(position.column, position.row);
  }
  DoorSetColor(14, background);
  if (letter != 'Q' && letter != 'R' && letter != '?') Say(std::string(1, letter));
  DoorGotoXY(column, row);
}

void Pause(int milliseconds) { ThePlatform().Delay(milliseconds); }

// Counts the turn on the stored record under the lock, and only while it
// is below the rolls a day there: the same player on two nodes cannot
// play past the limit. False when the rolls are used up.
bool ClaimRoll(GameState& game) {
  const std::int16_t rollsPerDay = game.GameSettings.RollsPerDay;
  bool claimed = false;
  // Runs on the copy in memory first, then on the stored record; the last
  // run decides.
  SaveCaller(game, [&](PlayerRecord& p) {
    claimed = p.RollsToday < rollsPerDay;
    if (claimed) ++p.RollsToday;
  });
  return claimed;
}

}  // namespace

bool BetWins(char key, const Dice& dice) {
  switch (key) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
      return IsHighest(dice, key - 'A');
    case 'G':
      return IsHighest(dice, 0) || IsHighest(dice, 2);
    case 'H':
      return IsHighest(dice, 2) || IsHighest(dice, 4);
    case 'I':
      return IsHighest(dice, 1) || IsHighest(dice, 3);
    case 'J':
      return IsHighest(dice, 3) || IsHighest(dice, 5);
    case 'P':
      for (int i = 0; i < 5; ++i) {
        if (dice[i] == dice[i + 1]) return true;
      }
      return false;
    case 'S':
      for (int i = 0; i < 4; ++i) {
        if (dice[i + 1] == dice[i] + 1 && dice[i + 2] == dice[i] + 2) return true;
      }
      return false;
    default:
      return false;
  }
}

int PayoffFactor(char key) {
  const BetKind* bet = FindBet(key);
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

void LightBetLetter(char letter) { MarkBetLetter(letter, 8); }
void UnlightBetLetter(char letter) { MarkBetLetter(letter, 0); }

void CheckCanPlay(GameState& game) {
  game.CanPlay = true;
  if (DoorMinutesLeft() < 2) {
    game.CanPlay = false;
    ShowOutOfTime();
  } else if (game.CurrentPlayer.TotalScore < SixByteReal::FromDouble(1)) {
    game.CanPlay = false;
    ShowOutOfPoints();
  } else if (game.CurrentPlayer.RollsToday >= game.GameSettings.RollsPerDay) {
    game.CanPlay = false;
    ShowOutOfRolls();
  }
}

void RollDice(GameState& game) {
  for (int n = 0; n < 6; ++n) DrawDieFace(0, DieColumn(n), kDiceRow);
  for (int n = 0; n < 6; ++n) {
    for (int face = 0; face < 5; ++face) {
      game.DiceRolled[n] = static_cast<std::uint8_t>(game.RollDie());
      DrawDieFace(game.DiceRolled[n], DieColumn(n), kDiceRow);
      Pause(100);
    }
  }
}

bool CheckJackpot(GameState& game) {
  if (!IsJackpot(game.DiceRolled)) return false;
  // The jackpot paid is the one on file now, not the one read at start-up.
  WithNodeLock(DataFile::Settings, [&] {
    GameSettings fresh = game.GameSettings;
    ReadGameSettings(1, fresh);
    const SixByteReal paid = fresh.JackpotAmount;
    SaveCaller(game, [&](PlayerRecord& p) {
      p.TodayScore = p.TodayScore + paid;
      p.TotalScore = p.TotalScore + paid;
    });
    SaveSettings(game, [](GameSettings& s) { s.JackpotAmount = SixByteReal::FromDouble(10000); });
  });
  ClearPromptLine();
  DoorGotoXY(4, 16);
  DoorSetColor(15, 8);
  if (game.GameSettings.BellsOn) Say(std::string(10, '\x07'));
  Say(JackpotBanner());
  Pause(5000);
  return true;
}

void PlayTurns(GameState& game) {
  bool quit = false;
  DrawPlayBoard();
  for (;;) {
    DrawPlayPanel(game);
    CheckCanPlay(game);
    if (!game.CanPlay) return;
    ClearPromptLine();
    DoorGotoXY(4, 16);
    DoorSetColor(9, 0);
    Say("Your choice ");
    DoorSetColor(15, 0);
    Say(": ");
    const char key = GetHotKey("ABCDEFGHIJPSQR?");
    LightBetLetter(key);
    DoorSetColor(11, 0);
    if (const BetKind* bet = FindBet(key)) {
      Say(std::string("Selection ") + key);
      for (char letter : bet->litDice) LightBetLetter(letter);
      Pause(250);
      if (!ClaimRoll(game)) {
        for (char letter : bet->litDice) UnlightBetLetter(letter);
        UnlightBetLetter(key);
        game.CanPlay = false;
        ShowOutOfRolls();
        SaveSettings(game);
        return;
      }
      EnterBet(game);
      RollDice(game);
      if (!CheckJackpot(game)) {
        if (BetWins(key, game.DiceRolled)) {
          const SixByteReal amount = game.CurrentBet * SixByteReal::FromDouble(bet->factor);
          ShowTurnMessage(std::string(bet->winText) + RealToDigits(amount, 10) + " points!");
          game.AddToScores(amount);
        } else {
          ShowTurnMessage(std::string(bet->lossText) + RealToDigits(game.CurrentBet, 10) + " points!");
          game.AddToScores(SixByteReal::FromDouble(-game.CurrentBet.ToDouble()));
          game.AddToJackpot(game.CurrentBet);
        }
      }
      for (char letter : bet->litDice) UnlightBetLetter(letter);
    } else if (key == 'Q') {
      Say("Quit game");
      Pause(250);
      quit = true;
    } else if (key == 'R') {
      Say("Redraw screen");
      Pause(250);
      RedrawPlayScreen(game);
    } else {
      Say("Help me!!!");
      Pause(250);
      ShowHelp();
      RedrawPlayScreen(game);
    }
    UnlightBetLetter(key);
    SaveCaller(game);
    SaveSettings(game);
    if (quit) return;
  }
}

}  // namespace fm
