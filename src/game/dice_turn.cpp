#include <array>
#include <iterator>
#include <string>

#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "datafiles/rules.h"
#include "datafiles/turn_journal.h"
#include "door/door.h"
#include "door/hot_keys.h"
#include "door/input.h"
#include "door/session.h"
#include "platform/platform.h"
#include "game/bets.h"
#include "game/game.h"
#include "screens/play_board.h"
#include "screens/screens.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {
namespace {

void Pause(int milliseconds) { Session().platform.Delay(milliseconds); }

enum class Claim { Claimed, NoRollLeft, CannotSave };

// Counts the turn on the stored record under the lock, and only while it
// is below the rolls a day there: the same player on two nodes cannot
// play past the limit.
Claim ClaimRoll(GameState& game) {
  const GameSettings settings = game.GameSettings;
  bool claimed = false;
  // Runs once, on the record as stored now.
  if (!SaveCaller(game, [&](PlayerRecord& p) {
        claimed = MayRoll(p, settings);
        if (claimed) ++p.RollsToday;
      })) {
    return Claim::CannotSave;
  }
  return claimed ? Claim::Claimed : Claim::NoRollLeft;
}

// The turn of the caller as the journal keeps it; the game fills in what
// it changes.
TurnResult TurnOf(const GameState& game) {
  TurnResult turn;
  turn.playerNumber = game.CurrentPlayer.RecordNumber;
  turn.playerName = game.CurrentPlayer.PlayerName;
  return turn;
}

// The turn made lasting before its result is shown. Where even that
// cannot be written the turn does not happen: the caller is told, no
// points change hands, and the sysop's log says why.
bool RecordShownTurn(GameState& game, const TurnResult& turn) {
  std::string whyNot;
  if (RecordTurn(game.Store, turn, whyNot)) return true;
  DoorLog("The game cannot save now (" + whyNot + "): the roll of " + game.CurrentPlayer.PlayerName +
          " did not count and no points changed hands.");
  if (!DoorCallGone()) ShowTurnMessage(std::string(kCannotSaveText));
  game.CanPlay = false;
  return false;
}

// After the result is shown: stored under the lock into the records as
// they are now, and the game's copies become the merged records. When the
// turns stay in the journal (the log says why), the copies show the result
// meanwhile.
void StoreShownTurns(GameState& game, const TurnResult& turn) {
  PlayerRecord player = game.CurrentPlayer;
  GameSettings settings = game.GameSettings;
  if (StoreRecordedTurns(game.Store, player, settings)) {
    game.CurrentPlayer = player;
    game.GameSettings = settings;
  } else {
    ApplyTurnResult(turn, game.CurrentPlayer, game.GameSettings);
  }
}

}  // namespace

void CheckCanPlay(GameState& game) {
  game.CanPlay = true;
  if (DoorMinutesLeft() < 2) {
    game.CanPlay = false;
    ShowOutOfTime();
  } else if (!HasPointsToPlay(game.CurrentPlayer)) {
    game.CanPlay = false;
    ShowOutOfPoints();
  } else if (!MayRoll(game.CurrentPlayer, game.GameSettings)) {
    game.CanPlay = false;
    ShowOutOfRolls();
  }
}

void RollDice(GameState& game) {
  // A hang-up or a stop during the roll ends the call at once: the dice
  // still to come are rolled without their frames, so that the roll the
  // caller saw begin is settled as it would have been.
  bool drawing = !DoorCallGone();
  const int dice = static_cast<int>(game.DiceRolled.size());
  for (int n = 0; drawing && n < dice; ++n) DrawDieInSlot(n, 0);
  for (int n = 0; n < dice; ++n) {
    for (int face = 0; face < 5; ++face) {
      game.DiceRolled[n] = static_cast<std::uint8_t>(game.RollDie());
      if (!drawing) continue;
      DrawDieInSlot(n, game.DiceRolled[n]);
      Pause(100);
      drawing = !DoorCallGone();
    }
  }
}

bool CheckJackpot(GameState& game) {
  if (!IsJackpot(game.DiceRolled)) return false;
  // The jackpot paid is the one on file when the turn is stored, not the
  // one read at start-up.
  TurnResult turn = TurnOf(game);
  turn.jackpotWon = true;
  if (!RecordShownTurn(game, turn)) return true;
  if (DoorCallGone()) {
    StoreShownTurns(game, turn);
    return true;
  }
  ShowJackpotBanner(game.GameSettings.BellsOn);
  StoreShownTurns(game, turn);
  Pause(5000);
  return true;
}

namespace {

// The roll's result on the bet: paid, or lost into the jackpot.
void SettleBet(GameState& game, const Bet& bet) {
  TurnResult turn = TurnOf(game);
  std::string text;
  if (BetWins(bet.key, game.DiceRolled)) {
    const SixByteReal amount = game.CurrentBet * SixByteReal::FromDouble(bet.factor);
    text = std::string(bet.winText) + RealToDigits(amount, 10) + " points!";
    turn.score = amount;
  } else {
    text = std::string(bet.lossText) + RealToDigits(game.CurrentBet, 10) + " points!";
    turn.score = SixByteReal::FromDouble(-game.CurrentBet.ToDouble());
    turn.jackpot = game.CurrentBet;
  }
  if (!RecordShownTurn(game, turn)) return;
  if (!DoorCallGone()) ShowTurnMessage(text);
  StoreShownTurns(game, turn);
}

// While the board waits for the caller's key or bet, the sysop's F6 and F7
// show the new time on it at once.
struct BoardTimeFollowsSysopKeys {
  BoardTimeFollowsSysopKeys() { SetTimeChangedHandler(DrawTimeLeftInPassing); }
  ~BoardTimeFollowsSysopKeys() { SetTimeChangedHandler(nullptr); }
  BoardTimeFollowsSysopKeys(const BoardTimeFollowsSysopKeys&) = delete;
  BoardTimeFollowsSysopKeys& operator=(const BoardTimeFollowsSysopKeys&) = delete;
};

// One turn on a bet; false when the stored record has no roll left.
bool PlayBet(GameState& game, const Bet& bet) {
  EchoChoice(bet.key, std::string("Selection ") + bet.key);
  LightLettersBeside(bet.key);
  Pause(250);
  if (const Claim claim = ClaimRoll(game); claim != Claim::Claimed) {
    UnlightLettersBeside(bet.key);
    UnlightBetLetter(bet.key);
    game.CanPlay = false;
    if (claim == Claim::CannotSave) {
      // A full or read-only disk: no roll; the rest of the call goes on.
      ShowTurnMessage(kCannotSaveText);
      return false;
    }
    ShowOutOfRolls();
    SaveSettings(game);
    return false;
  }
  {
    BoardTimeFollowsSysopKeys timeFollows;
    try {
      EnterBet(game);
    } catch (const ProgramEnd& end) {
      // The call ended before a bet was taken (a hang-up, the time, F9):
      // nothing was rolled, so the roll claimed is given back.
      if (!end.runTimeError) SaveCaller(game, [](PlayerRecord& p) {
        if (p.RollsToday > 0) --p.RollsToday;
      });
      throw;
    }
  }
  RollDice(game);
  if (!CheckJackpot(game)) SettleBet(game, bet);
  // Settled and stored without its frames: now the call ends.
  if (DoorCallGone()) DoorEndGoneCall();
  UnlightLettersBeside(bet.key);
  return game.CanPlay;
}

// The turn's commands beside the bets: the key, its name on the board, the
// word echoed on the prompt line when it is chosen and what it does.
struct TurnCommand {
  char key;
  std::string_view name;
  std::string_view echo;
  void (*action)(GameState&);
  bool endsPlay;
};
void Redraw(GameState& game) { RedrawPlayScreen(game); }
void HelpThenRedraw(GameState& game) {
  ShowHelp();
  RedrawPlayScreen(game);
}
constexpr TurnCommand kTurnCommands[] = {
    {'Q', "Quit", "Quit game", nullptr, true},
    {'R', "Redraw", "Redraw screen", Redraw, false},
    {'?', "Help", "Help me!!!", HelpThenRedraw, false},
};
static_assert(std::size(kTurnCommands) <= std::size(board::kCommandColumns), "a command without its place");

// The hot keys of a turn: every bet and every command.
std::string TurnKeys() {
  std::string keys;
  for (const Bet& bet : kBets) keys += bet.key;
  for (const TurnCommand& command : kTurnCommands) keys += command.key;
  return keys;
}

// The legend shows each kind of bet with the keys of its bets and its payoff.
constexpr auto kLegendRows = [] {
  std::array<board::LegendRow, std::size(kWinRules)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].rule = kWinRules[i].text;
    for (const Bet& bet : kBets) {
      if (bet.rule != kWinRules[i].rule) continue;
      if (!rows[i].firstKey) {
        rows[i].firstKey = bet.key;
        rows[i].factor = bet.factor;
      }
      rows[i].lastKey = bet.key;
    }
  }
  return rows;
}();
constexpr auto kBoardCommands = [] {
  std::array<board::BoardCommand, std::size(kTurnCommands)> commands{};
  for (std::size_t i = 0; i < commands.size(); ++i) commands[i] = {kTurnCommands[i].key, kTurnCommands[i].name};
  return commands;
}();

// Runs the command of `key`; true when it ends the play.
bool RunTurnCommand(GameState& game, char key) {
  for (const TurnCommand& command : kTurnCommands) {
    if (command.key != key) continue;
    EchoChoice(key, command.echo);
    Pause(250);
    if (command.action) command.action(game);
    return command.endsPlay;
  }
  return false;
}

}  // namespace

void DrawPlayBoard() { DrawBoard({kLegendRows, kBoardCommands}); }

void PlayTurns(GameState& game) {
  DrawPlayBoard();
  for (;;) {
    DrawPlayPanel(game);
    CheckCanPlay(game);
    if (!game.CanPlay) return;
    ShowChoicePrompt();
    const char key = [] {
      BoardTimeFollowsSysopKeys timeFollows;
      return GetHotKey(TurnKeys());
    }();
    bool quit = false;
    if (const Bet* bet = FindBet(key)) {
      if (!PlayBet(game, *bet)) return;
    } else {
      quit = RunTurnCommand(game, key);
    }
    UnlightBetLetter(key);
    SaveCaller(game);
    SaveSettings(game);
    if (quit) return;
  }
}

}  // namespace fm
