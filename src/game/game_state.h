// The game's state for one call: the data files' store, the caller's
// record, the settings, the score tables and the flags of the flow, and the
// dice's random numbers.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "datafiles/records.h"
#include "datafiles/store.h"
#include "game/lock_wait.h"
#include "base/six_byte_real.h"

namespace fm {

struct GameState {
  // The store waits for the node lock as the door does, and logs into the
  // door's log.
  GameState() { UseDoorWays(Store); }
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  // The data files of the door's directory, which the call works on.
  DataStore Store;
  fm::PlayerRecord CurrentPlayer;
  fm::GameSettings GameSettings;
  fm::HighScoreTable HighScoreTable;
  fm::HallOfFame HallOfFame;
  std::int32_t PlayerCount = 0;
  std::array<std::uint8_t, 6> DiceRolled{};
  SixByteReal CurrentBet;
  // True while the caller may still roll.
  bool CanPlay = false;
  bool CallerIsSysop = false;
  bool MonthRolledOver = false;
  // From the moment start-up makes the caller's minutes the time limit
  // until they are saved: an end of the call then still charges them.
  bool MinutesToSave = false;
  // The caller's record when this start-up added it, else -1: a newcomer
  // has no part in the month that is ending.
  std::int16_t AddedAtStart = -1;
  // The node's clock shows a day before the one the data last saw: no
  // month or day step may run on it.
  bool ClockBehind = false;
  // A save was refused by a full or read-only disk: the call goes on with
  // the copies in memory, and no roll is played until a save succeeds.
  bool CannotSave = false;

  // The date start-up gave an empty TodayHighDate, to reach the file with
  // the next save of the settings.
  std::string StartHighDate;

  std::mt19937 Random{1};
  // Start-up seeds the dice from the system's random source; a test that
  // seeded them itself clears this to keep its seed.
  bool SeedAtStart = true;
  std::uniform_int_distribution<int> Die{1, 6};

  void Seed(std::uint32_t seed) {
    Random.seed(seed);
    Die.reset();
  }
  int RollDie() { return Die(Random); }
};

}  // namespace fm
