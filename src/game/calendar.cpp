#include <array>
#include <string>

#include "datafiles/datafiles.h"
#include "datafiles/guarded_write.h"
#include "door/door.h"
#include "game/game.h"
#include "screens/screens.h"
#include "text/format.h"

namespace fm {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool SameMonth(std::string_view stored, const std::string& now) { return UpperText(stored) == UpperText(now); }

SixByteReal Points(double value) { return SixByteReal::FromDouble(value); }

// The month's work, done by the node that holds the lock; the others find
// the new month stored when they get it.
void RollOverMonth(GameState& game, const std::string& month) {
  game.MonthRolledOver = true;
  ShowRolloverNotice();
  game.HighScoreTable = RebuildHighScores();
  HallOfFame& hall = game.HallOfFame;
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    if (hall.Month == kMonthNames[m]) {
      hall.ChampionNames[m] = game.HighScoreTable.Names[0];
      hall.ChampionScores[m] = game.HighScoreTable.Scores[0];
    }
  }
  hall.Month = month;
  WriteHallOfFame(hall);
  EraseDataFile(DataFile::HighScores);
  EraseDataFile(DataFile::Players);
  game.HighScoreTable = LoadHighScores();
  FindOrAddCaller(game);
}

}  // namespace

void MonthlyRollover(GameState& game) {
  const std::string month = MonthAbbrev();
  if (SameMonth(game.HallOfFame.Month, month)) return;
  bool doneElsewhere = false;
  WithNodeLock(DataFile::HallOfFame, [&] {
    HallOfFame stored;
    if (ReadHallOfFame(1, stored)) {
      game.HallOfFame = stored;
      if (SameMonth(stored.Month, month)) {
        doneElsewhere = true;
        return;
      }
    }
    RollOverMonth(game, month);
  });
  if (doneElsewhere) {
    // Another node started the month meanwhile and the files we loaded
    // are gone: load the new ones.
    game.HighScoreTable = LoadHighScores();
    FindOrAddCaller(game);
  }
}

void DailyChampionBonus(GameState& game) {
  const std::string today = TodayText();
  if (game.GameSettings.TodayHighDate == today || game.MonthRolledOver) return;
  game.PlayerCount = CountPlayers();
  if (game.PlayerCount == 0) return;
  WithNodeLock(DataFile::Settings, [&] {
    GameSettings stored = game.GameSettings;
    if (ReadGameSettings(1, stored)) {
      if (stored.TodayHighDate.empty()) stored.TodayHighDate = game.StartHighDate;
      // Paid by another node since we loaded the settings.
      if (stored.TodayHighDate == today) {
        game.GameSettings = stored;
        return;
      }
    }
    const std::string holder = stored.TodayHighName;
    PlayerRecord found;
    bool isFound = false;
    ScanPlayerBytes([&](std::int16_t position, std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
      if (PlayerNameField(bytes) != holder) return true;
      found = PlayerRecord::Decode(bytes);
      found.RecordNumber = position;
      isFound = true;
      return false;
    });
    if (!isFound) return;
    auto bonus = [](PlayerRecord& p) { p.TotalScore = p.TotalScore + Points(5000); };
    bonus(found);
    UpdatePlayer(found, bonus);
    SaveSettings(game, [&](GameSettings& s) {
      s.TodayHighName = "No-One";
      s.TodayHighDate = today;
      s.TodayHighScore = SixByteReal{};
    });
  });
  FindOrAddCaller(game);
}

void DailyReset(GameState& game) {
  const std::string today = TodayText();
  const std::int16_t rollsPerDay = game.GameSettings.RollsPerDay;
  auto reset = [&](PlayerRecord& p) {
    if (p.RollsAllowed < rollsPerDay) p.RollsAllowed = rollsPerDay;
    if (p.LastPlayed != today) {
      p.RollsToday = 0;
      p.LastPlayed = today;
      p.MinutesLeft = 30;
      p.TodayScore = SixByteReal{};
      if (p.TotalScore < Points(1)) p.TotalScore = Points(1000);
      p.RollsAllowed = rollsPerDay;
    }
  };
  PlayerRecord after = game.CurrentPlayer;
  reset(after);
  if (after.Encode() != game.CurrentPlayer.Encode()) SaveCaller(game, reset);

  PlayerRecord& player = game.CurrentPlayer;
  game.CallerIsSysop = static_cast<std::int32_t>(doorInfo.SecurityLevel) >= game.GameSettings.SysopLevel;
  if (player.MinutesLeft < 1) {
    game.CanPlay = false;
    player.MinutesLeft = 2;
    ShowOutOfTime();
  }
  if (player.RollsToday >= player.RollsAllowed) {
    game.CanPlay = false;
    ShowOutOfRolls();
  }
  if (player.TotalScore < Points(1)) {
    game.CanPlay = false;
    ShowOutOfPoints();
  }
}

}  // namespace fm
