#include <array>
#include <cstdio>
#include <string>

#include "datafiles/backup.h"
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

// A month that names none of the twelve is a damaged hall of fame: going on
// would erase every player.
void RequireMonth(std::string_view month) {
  if (IsMonthName(month)) return;
  std::string shown;
  for (char c : month) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  RunTimeError(kReadPastEnd, DataFilePath(DataFile::HallOfFame) + ": the month \"" + shown + "\" is none of Jan to Dec",
               true);
}

// "YYYY-MM" of the stored month that is ending: this year's when it lies
// before today's month, else last year's.
std::string EndingMonthText(std::string_view stored) {
  const CalendarDate today = Session().platform.Today();
  const int month = MonthIndex(stored) + 1;
  const int year = month < today.month ? today.year : today.year - 1;
  return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month);
}

SixByteReal Points(double value) { return SixByteReal::FromDouble(value); }

// The ending month's players ranked as the high-score table ranks them,
// without the record this start-up added: a newcomer on the first call of
// a month did not play the month that ended. Gives false when nobody else
// is there.
bool RankEndingMonth(const GameState& game, HighScoreTable& table) {
  table = ClearedHighScoreTable();
  bool anyone = false;
  ScanPlayers([&](std::int16_t position, const PlayerRecord& record) {
    const bool newcomer =
        position == game.AddedAtStart && SamePlayerName(record.PlayerName, game.CurrentPlayer.PlayerName);
    if (!newcomer) {
      MergeIntoHighScores(table, record.PlayerName, record.TotalScore);
      anyone = true;
    }
    return true;
  });
  return anyone;
}

// The month's work, done by the node that holds the lock; the others find
// the new month stored when they get it.
void RollOverMonth(GameState& game, const std::string& month) {
  game.MonthRolledOver = true;
  ShowRolloverNotice();
  // The table is ranked in memory only: its file is erased below.
  const bool anyone = RankEndingMonth(game, game.HighScoreTable);
  HallOfFame& hall = game.HallOfFame;
  BackUpBeforeRollover(EndingMonthText(hall.Month));
  // The month rule: "JAN" as stored by hand is January's slot too.
  if (const int m = MonthIndex(hall.Month); m >= 0) {
    const auto slot = static_cast<std::size_t>(m);
    hall.ChampionNames[slot] = anyone ? game.HighScoreTable.Names[0] : std::string(kNoChampionName);
    hall.ChampionScores[slot] = anyone ? game.HighScoreTable.Scores[0] : SixByteReal{};
  }
  hall.Month = month;
  WriteHallOfFame(hall);
  EraseDataFile(DataFile::HighScores);
  EraseDataFile(DataFile::Players);
  game.HighScoreTable = LoadHighScores();
  FindOrAddCaller(game);
}

}  // namespace

bool CallerIsSysop(std::int32_t sysopLevel) {
  // Level 0, as a new settings file holds it, is no level set yet: a remote
  // caller would otherwise be the sysop of a fresh board.
  if (Session().info.LocalLogonByName) return true;
  return sysopLevel > 0 && static_cast<std::int32_t>(Session().info.SecurityLevel) >= sysopLevel;
}

bool ClockIsBehindTheData(const GameSettings& settings) {
  const std::string& date = settings.TodayHighDate;
  if (date.size() != 8 || date[2] != '/' || date[5] != '/') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  const CalendarDate today = Session().platform.Today();
  auto two = [&](std::size_t at) { return (date[at] - '0') * 10 + (date[at + 1] - '0'); };
  // Two digits of year: the century that puts it nearest today.
  int year = today.year / 100 * 100 + two(6);
  if (year > today.year + 50) year -= 100;
  if (year < today.year - 50) year += 100;
  const long stored = year * 10000L + two(0) * 100L + two(3);
  const long now = today.year * 10000L + today.month * 100L + today.day;
  return now < stored;
}

void MonthlyRollover(GameState& game) {
  const std::string month = MonthAbbrev();
  RequireMonth(game.HallOfFame.Month);
  if (game.ClockBehind) return;
  if (SameMonth(game.HallOfFame.Month, month)) return;
  bool doneElsewhere = false;
  WithNodeLock(DataFile::HallOfFame, [&] {
    HallOfFame stored;
    if (ReadHallOfFame(1, stored)) {
      RequireMonth(stored.Month);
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
  if (game.GameSettings.TodayHighDate == today || game.MonthRolledOver || game.ClockBehind) return;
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
    UpdatePlayer(found, [](PlayerRecord& p) { p.TotalScore = p.TotalScore + Points(kDailyChampionBonus); });
    SaveSettings(game, [&](GameSettings& s) {
      s.TodayHighName = std::string(kNoHolderName);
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
