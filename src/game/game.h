// The game's operations over the one GameState of a call: start-up and the
// steps after the menus, the dice turn, bet entry and play panel, the
// menus, the daily and monthly bookkeeping, the score views and the sysop
// menu.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "datafiles/calendar_steps.h"
#include "datafiles/datafiles.h"
#include "datafiles/records.h"
#include "game/bets.h"
#include "game/game_state.h"

namespace fm {

// Start-up and the steps after it.
void StartUpGame(GameState& game);
// The call after the ANSI gate: start-up, menus, the day's high, the
// closing menu, the minutes saved, the bulletin.
void RunGame(GameState& game);

// Saving. The caller's record and the settings are re-read under the node
// lock; `change` is applied once to the stored record, and the game's copy
// becomes the merged record. (A turn's result and the jackpot's growth are
// stored through the turn journal.) False when a full or read-only disk
// refused the save: the game's copy stays as it was, game.CannotSave is
// set and the log says why; every other failure ends the call.
bool SaveCaller(GameState& game, const std::function<void(PlayerRecord&)>& change = {});
bool SaveSettings(GameState& game, const std::function<void(GameSettings&)>& change = {});
// Runs a step that writes; a full or read-only disk's refusal is taken as
// SaveCaller takes it (false); every other end of the call goes on its way.
bool TrySaving(GameState& game, const std::function<void()>& step);

// Dice turn.
void PlayTurns(GameState& game);
void CheckCanPlay(GameState& game);
void RollDice(GameState& game);
bool CheckJackpot(GameState& game);
// The play board with this game's bets and commands in its legend.
void DrawPlayBoard();

// Bet entry and play panel.
void EnterBet(GameState& game);
void DrawPlayPanel(const GameState& game);
void RedrawPlayScreen(const GameState& game);

// Menus. Each Show clears the screen, draws the menu and parks the cursor
// in its prompt box (column 36; row 15 main, 13 sysop, 12 closing).
void ShowMainMenu(bool callerIsSysop);
void ShowSysopMenu();
void ShowClosingMenu();
void MainMenu(GameState& game);
void ClosingMenu(GameState& game);

// Daily and monthly bookkeeping: the start of the day (datafiles'
// StartTheDay) on the call's records, with the door's hooks (the notice,
// the caller found anew, its saves).
DayRecords DayOf(GameState& game);
DayHooks DoorDayHooks(GameState& game);
// Its month's step and its bonus alone, on records loaded as start-up
// loads them.
void MonthlyRollover(GameState& game);
void DailyChampionBonus(GameState& game);
void DailyReset(GameState& game);
// The person at the sysop's keyboard (a local logon by name) always; a
// remote caller when a level above 0 is set and the security reaches it.
bool CallerIsSysop(std::int32_t sysopLevel);

// The high scores ranked again (where the disk takes the write) and shown.
void ShowHighScores(GameState& game);
// The league's standings as this board holds them, shown.
void ShowLeagueStandings();

// Sysop menu.
void SysopMenu(GameState& game);

// Finds or adds the caller into game.CurrentPlayer; a full player file
// shows its box and the exit credits and ends the program.
FindResult FindOrAddCaller(GameState& game);

}  // namespace fm
