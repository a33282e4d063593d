// The program's spine: what runs once per caller after the door's start-up.
#pragma once

#include "game/game_state.h"

namespace fm {

// Runs the whole call and ends the program with exit code 0.
[[noreturn]] void GameMain(GameState& state);
// The ANSI gate: without ANSI the caller gets a notice and cannot play.
void RequireAnsi(GameState& state);

// The game itself, between the ANSI gate and the exit credits: start-up,
// the menus, the day's high, the closing menu, the minutes saved, the
// bulletin. Skipped when the caller cannot play at the gate.
void RunGame(GameState& state);

}  // namespace fm
