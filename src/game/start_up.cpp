#include <string>

#include "datafiles/bulletin.h"
#include "datafiles/calendar_steps.h"
#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "datafiles/rules.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/platform.h"
#include "game/game.h"
#include "game/lock_wait.h"
#include "game/program_flow.h"
#include "league/league_bulletin.h"
#include "league/league_config.h"
#include "screens/game_full_box.h"
#include "screens/screens.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {
namespace {

static_assert(kLocalLogonNameLength == kPlayerNameCapacity, "the local logon takes a name a record can hold");

// What start-up changed in memory only, kept up in every later save.
void StartUpFixes(const GameState& game, GameSettings& s) { KeepStartUpFixes(s, game.StartHighDate); }

}  // namespace

bool TrySaving(GameState& game, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const ProgramEnd& end) {
    // A write left half made keeps its lock file: that ends the call.
    if (!DiskRefusesWrites(end) || NodeLockKeepsFile(game.Store)) throw;
    if (!game.CannotSave) DoorLog("The game cannot save now (" + end.detail + "): the call goes on without saving.");
    game.CannotSave = true;
    return false;
  }
}

bool SaveCaller(GameState& game, const std::function<void(PlayerRecord&)>& change) {
  // Nothing to change: the stored record is only read (reads take no lock),
  // so that the other nodes' changes reach this copy; it is written only
  // when it is missing (the file was started anew).
  if (!change) {
    PlayerRecord stored;
    if (LocateStoredPlayer(game.Store, game.CurrentPlayer.RecordNumber, game.CurrentPlayer.PlayerName, stored) >= 0) {
      game.CurrentPlayer = stored;
      return true;
    }
  }
  auto apply = [&](PlayerRecord& p) {
    if (change) change(p);
  };
  return TrySaving(game, [&] { game.CurrentPlayer = UpdatePlayer(game.Store, game.CurrentPlayer, apply); });
}

bool SaveSettings(GameState& game, const std::function<void(GameSettings&)>& change) {
  // Likewise: the stored record is written only when start-up's fixes are
  // not in it yet.
  if (!change) {
    GameSettings stored;
    if (ReadGameSettings(game.Store, 1, stored)) {
      GameSettings fixed = stored;
      StartUpFixes(game, fixed);
      if (fixed.Encode() == stored.Encode()) {
        game.GameSettings = stored;
        return true;
      }
    }
  }
  auto apply = [&](GameSettings& s) {
    StartUpFixes(game, s);
    if (change) change(s);
  };
  return TrySaving(game, [&] { game.GameSettings = UpdateGameSettings(game.Store, game.GameSettings, apply); });
}

FindResult FindOrAddCaller(GameState& game) {
  const std::string name = CleanPlayerName(Session().info.UserName);
  FindResult result = FindResult::Added;
  if (!TrySaving(game, [&] { result = FindOrAddPlayer(game.Store, name, game.CurrentPlayer, game.PlayerCount); })) {
    // A new caller the disk has no room for: a record in memory, appended
    // by the first save that succeeds.
    game.PlayerCount = CountPlayers(game.Store);
    game.CurrentPlayer = NewPlayerRecordFor(static_cast<std::int16_t>(game.PlayerCount), name);
    return FindResult::Added;
  }
  if (result != FindResult::GameFull) return result;
  ShowGameFull();
  ShowExitCredits();
  DoorEndProgram(0);
}

void StartUpGame(GameState& game) {
  game.MonthRolledOver = false;
  DayHooks hooks = DoorDayHooks(game);
  hooks.settingsLoaded = [&] {
    game.AddedAtStart = FindOrAddCaller(game) == FindResult::Added ? game.CurrentPlayer.RecordNumber : -1;
    ShowSysopInfo(game.PlayerCount);
  };
  hooks.clockBehind = [&] {
    DoorLog("The clock shows " + TodayText() + ", before the day's high date " + game.GameSettings.TodayHighDate +
            " on file: no monthly rollover and no daily reset in this call.");
  };
  hooks.beforeMonth = [] { ShowTitle(); };
  StartTheDay(DayOf(game), hooks);
  DailyReset(game);
  Session().info.MinutesAllowed = game.CurrentPlayer.MinutesLeft;
  game.MinutesToSave = true;
  if (game.SeedAtStart) game.Seed(Session().platform.RandomSeed());
}

namespace {

void SaveMinutesLeft(GameState& game) {
  game.MinutesToSave = false;
  const std::int16_t minutes = DoorMinutesLeft();
  SaveCaller(game, [minutes](PlayerRecord& p) { p.MinutesLeft = minutes; });
}

// A call that ends by hang-up, the idle or time limit, F9 or a stop signal
// is charged its minutes as Quit charges them: the caller cannot keep the
// day's time by dropping the line. Nothing is shown; the caller has gone,
// so a hang-up does not end this save's wait for the lock.
void SaveMinutesAtEnd(GameState& game) {
  if (!game.MinutesToSave) return;
  LockWaitsOutlastTheCaller callerGone;
  if (NodeLockWaitAbandoned(game.Store)) {
    game.MinutesToSave = false;
    DoorLog("The call ended while waiting for the node lock: " + game.CurrentPlayer.PlayerName +
            "'s minutes left were not saved.");
    return;
  }
  SaveMinutesLeft(game);
}

void RunGameSteps(GameState& game) {
  StartUpGame(game);
  if (game.CanPlay) {
    MainMenu(game);
    ScreenReset();
    const PlayerRecord& player = game.CurrentPlayer;
    if (player.TodayScore >= game.GameSettings.TodayHighScore) {
      const SixByteReal score = player.TodayScore;
      const std::string name = player.PlayerName;
      // Another node may have set a higher mark meanwhile.
      SaveSettings(game, [&](GameSettings& s) {
        if (score >= s.TodayHighScore) {
          s.TodayHighScore = score;
          s.TodayHighName = name;
        }
      });
    }
  }
  ClosingMenu(game);
  SaveMinutesLeft(game);
  ShowWritingBulletins();
  // The bulletin shows the standings after this call's turns, not those
  // loaded at start.
  TrySaving(game, [&] { game.HighScoreTable = RebuildHighScores(game.Store); });
  TrySaving(game, [&] {
    WriteTopTenBulletin(game.Store, game.HighScoreTable);
    if (league::LeagueConfigured()) league::WriteLeagueBulletin();
  });
}

}  // namespace

void RunGame(GameState& game) {
  try {
    RunGameSteps(game);
  } catch (const ProgramEnd& end) {
    // After a run-time error nothing more is written.
    if (!end.runTimeError) SaveMinutesAtEnd(game);
    throw;
  }
}

}  // namespace fm
