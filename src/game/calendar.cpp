#include <functional>
#include <string>

#include "datafiles/calendar_steps.h"
#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "datafiles/rules.h"
#include "door/door.h"
#include "door/session.h"
#include "platform/platform.h"
#include "game/game.h"
#include "screens/screens.h"
#include "base/format.h"

namespace fm {
namespace {

SixByteReal Points(double value) { return SixByteReal::FromDouble(value); }

}  // namespace

bool CallerIsSysop(std::int32_t sysopLevel) {
  // Level 0, as a new settings file holds it, is no level set yet: a remote
  // caller would otherwise be the sysop of a fresh board.
  if (Session().info.LocalLogonByName) return true;
  return sysopLevel > 0 && static_cast<std::int32_t>(Session().info.SecurityLevel) >= sysopLevel;
}

DayRecords DayOf(GameState& game) {
  return DayRecords{game.Store, game.GameSettings, game.HighScoreTable, game.HallOfFame, game.StartHighDate, game.ClockBehind};
}

DayHooks DoorDayHooks(GameState& game) {
  DayHooks hooks;
  hooks.newcomer = [&game] { return Newcomer{game.AddedAtStart, game.CurrentPlayer.PlayerName}; };
  hooks.monthRolledOver = [&game] {
    game.MonthRolledOver = true;
    ShowRolloverNotice();
  };
  // The player file the caller was found in is gone, or a bonus was paid:
  // find them anew.
  hooks.playersChanged = [&game] { FindOrAddCaller(game); };
  hooks.save = [&game](const std::function<void(GameSettings&)>& change) { SaveSettings(game, change); };
  hooks.trySaving = [&game](const std::function<void()>& step) { return TrySaving(game, step); };
  return hooks;
}

void MonthlyRollover(GameState& game) { MonthOfTheDay(DayOf(game), DoorDayHooks(game)); }

void DailyChampionBonus(GameState& game) { BonusOfTheDay(DayOf(game), game.MonthRolledOver, DoorDayHooks(game)); }

void DailyReset(GameState& game) {
  const std::string today = TodayText();
  const std::int16_t rollsPerDay = game.GameSettings.RollsPerDay;
  auto reset = [&](PlayerRecord& p) {
    if (p.RollsAllowed < rollsPerDay) p.RollsAllowed = rollsPerDay;
    if (p.LastPlayed != today) {
      p.RollsToday = 0;
      p.LastPlayed = today;
      p.MinutesLeft = kDailyMinutes;
      p.TodayScore = SixByteReal{};
      if (!HasPointsToPlay(p)) p.TotalScore = Points(kStartingScore);
      p.RollsAllowed = rollsPerDay;
    }
  };
  PlayerRecord after = game.CurrentPlayer;
  reset(after);
  if (!game.ClockBehind && after.Encode() != game.CurrentPlayer.Encode()) SaveCaller(game, reset);

  PlayerRecord& player = game.CurrentPlayer;
  game.CallerIsSysop = CallerIsSysop(game.GameSettings.SysopLevel);
  if (player.MinutesLeft < 1) {
    game.CanPlay = false;
    player.MinutesLeft = 2;
    ShowOutOfTime();
  }
  if (!MayRoll(player, game.GameSettings)) {
    game.CanPlay = false;
    ShowOutOfRolls();
  }
  if (!HasPointsToPlay(player)) {
    game.CanPlay = false;
    ShowOutOfPoints();
  }
}

}  // namespace fm
