#include "datafiles/calendar_steps.h"

#include <cstdio>
#include <span>

#include "base/clock.h"
#include "base/format.h"
#include "base/run_time_error.h"
#include "datafiles/backup.h"
#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "datafiles/store.h"
#include "datafiles/rules.h"

namespace fm {
namespace {

// A month that names none of the twelve is a damaged hall of fame: going on
// would erase every player.
void RequireMonth(const DataStore& store, std::string_view month) {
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
  RunTimeError(kReadPastEnd, ShownPath(store, DataFilePath(store, DataFile::HallOfFame)) + ": the month \"" + shown + "\" is none of Jan to Dec",
               true);
}

// "YYYY-MM" of the stored month that is ending: this year's when it lies
// before today's month, else last year's.
std::string EndingMonthText(std::string_view stored) {
  const CalendarDate today = TheClock().Today();
  const int month = MonthIndex(stored) + 1;
  const int year = month < today.month ? today.year : today.year - 1;
  return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month);
}

SixByteReal Points(double value) { return SixByteReal::FromDouble(value); }

// The ending month's players ranked as the high-score table ranks them,
// without the newcomer. Gives false when nobody else is there.
bool RankEndingMonth(const DataStore& store, std::int16_t newcomer, const std::string& newcomerName, HighScoreTable& table) {
  table = ClearedHighScoreTable();
  bool anyone = false;
  ScanPlayers(store, [&](std::int16_t position, const PlayerRecord& record) {
    if (!(position == newcomer && SamePlayerName(record.PlayerName, newcomerName))) {
      MergeIntoHighScores(table, record.PlayerName, record.TotalScore);
      anyone = true;
    }
    return true;
  });
  return anyone;
}

}  // namespace

bool ClockIsBehindTheData(const GameSettings& settings) {
  const std::string& date = settings.TodayHighDate;
  if (date.size() != 8 || date[2] != '/' || date[5] != '/') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  const CalendarDate today = TheClock().Today();
  auto two = [&](std::size_t at) { return (date[at] - '0') * 10 + (date[at + 1] - '0'); };
  // Two digits of year: the century that puts it nearest today.
  int year = today.year / 100 * 100 + two(6);
  if (year > today.year + 50) year -= 100;
  if (year < today.year - 50) year += 100;
  const long stored = year * 10000L + two(0) * 100L + two(3);
  const long now = today.year * 10000L + today.month * 100L + today.day;
  return now < stored;
}

void KeepStartUpFixes(GameSettings& settings, const std::string& startHighDate) {
  if (settings.DataVersion < kDataVersion) settings.DataVersion = kDataVersion;
  if (settings.TodayHighDate.empty() && !startHighDate.empty()) settings.TodayHighDate = startHighDate;
}

MonthStep RollOverMonthIfDue(DataStore& store, HallOfFame& hall, HighScoreTable& table, bool clockBehind, std::int16_t newcomer,
                             const std::string& newcomerName) {
  MonthStep step;
  const std::string month = MonthAbbrev();
  RequireMonth(store, hall.Month);
  if (clockBehind || SameMonth(hall.Month, month)) return step;
  WithNodeLock(store, DataFile::HallOfFame, [&] {
    HallOfFame stored;
    if (ReadHallOfFame(store, 1, stored)) {
      RequireMonth(store, stored.Month);
      hall = stored;
      if (SameMonth(stored.Month, month)) {
        step.doneElsewhere = true;
        return;
      }
    }
    step.rolledOver = true;
    // The table is ranked in memory only: its file is erased below.
    const bool anyone = RankEndingMonth(store, newcomer, newcomerName, table);
    step.backup = BackUpBeforeRollover(store, EndingMonthText(hall.Month));
    // The month rule: "JAN" as stored by hand is January's slot too.
    if (const int m = MonthIndex(hall.Month); m >= 0) {
      const auto slot = static_cast<std::size_t>(m);
      hall.ChampionNames[slot] = anyone ? table.Names[0] : std::string(kNoChampionName);
      hall.ChampionScores[slot] = anyone ? table.Scores[0] : SixByteReal{};
    }
    hall.Month = month;
    WriteHallOfFame(store, hall);
    EraseDataFile(store, DataFile::HighScores);
    EraseDataFile(store, DataFile::Players);
  });
  // The files loaded before are gone, whoever started the month.
  table = LoadHighScores(store);
  return step;
}

BonusStep PayDaysHighBonus(DataStore& store, GameSettings& settings, const std::string& startHighDate, const SettingsSave& save) {
  BonusStep step;
  const std::string today = TodayText();
  if (settings.TodayHighDate == today || CountPlayers(store) == 0) return step;
  step.due = true;
  WithNodeLock(store, DataFile::Settings, [&] {
    GameSettings stored = settings;
    if (ReadGameSettings(store, 1, stored)) {
      if (stored.TodayHighDate.empty()) stored.TodayHighDate = startHighDate;
      // Paid by another process since the settings were loaded.
      if (stored.TodayHighDate == today) {
        settings = stored;
        return;
      }
    }
    const std::string holder = stored.TodayHighName;
    PlayerRecord found;
    bool isFound = false;
    ScanPlayerBytes(store, [&](std::int16_t position, std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
      if (PlayerNameField(bytes) != holder) return true;
      found = PlayerRecord::Decode(bytes);
      found.RecordNumber = position;
      isFound = true;
      return false;
    });
    if (!isFound) return;
    UpdatePlayer(store, found, [](PlayerRecord& p) { p.TotalScore = p.TotalScore + Points(kDailyChampionBonus); });
    save([&](GameSettings& s) {
      s.TodayHighName = std::string(kNoHolderName);
      s.TodayHighDate = today;
      s.TodayHighScore = SixByteReal{};
    });
    step.paid = found.PlayerName;
  });
  return step;
}

namespace {

bool RunStep(const DayHooks& hooks, const std::function<void()>& step) {
  if (hooks.trySaving) return hooks.trySaving(step);
  step();
  return true;
}

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

MonthStep MonthOfTheDay(const DayRecords& day, const DayHooks& hooks) {
  const Newcomer newcomer = hooks.newcomer ? hooks.newcomer() : Newcomer{};
  const MonthStep step = NamingFile(ShownPath(day.store, DataFilePath(day.store, DataFile::HallOfFame)), [&] {
    return RollOverMonthIfDue(day.store, day.hall, day.table, day.clockBehind, newcomer.record, newcomer.name);
  });
  // With the node lock free: a caller who holds output here holds no other
  // node's wait for the lock.
  if (step.rolledOver) Call(hooks.monthRolledOver);
  if (step.rolledOver || step.doneElsewhere) Call(hooks.playersChanged);
  return step;
}

BonusStep BonusOfTheDay(const DayRecords& day, bool monthRolledOver, const DayHooks& hooks) {
  BonusStep step;
  if (monthRolledOver || day.clockBehind) return step;
  const SettingsSave save = hooks.save ? hooks.save : [&](const std::function<void(GameSettings&)>& change) {
    day.settings = UpdateGameSettings(day.store, day.settings, [&](GameSettings& s) {
      KeepStartUpFixes(s, day.startHighDate);
      change(s);
    });
  };
  RunStep(hooks, [&] {
    step = NamingFile(ShownPath(day.store, DataFilePath(day.store, DataFile::Settings)),
                      [&] { return PayDaysHighBonus(day.store, day.settings, day.startHighDate, save); });
    if (step.due) Call(hooks.playersChanged);
  });
  return step;
}

DayStart StartTheDay(const DayRecords& day, const DayHooks& hooks) {
  DayStart start;
  day.settings = NamingFile(ShownPath(day.store, DataFilePath(day.store, DataFile::Settings)), [&] { return LoadGameSettings(day.store); });
  Call(hooks.settingsLoaded);
  if (day.settings.TodayHighDate.empty()) day.startHighDate = TodayText();
  KeepStartUpFixes(day.settings, day.startHighDate);
  if (!RunStep(hooks, [&] {
        day.table = NamingFile(ShownPath(day.store, DataFilePath(day.store, DataFile::HighScores)), [&] { return LoadHighScores(day.store); });
      }))
    day.table = ClearedHighScoreTable();
  day.hall = NamingFile(ShownPath(day.store, DataFilePath(day.store, DataFile::HallOfFame)), [&] { return LoadHallOfFame(day.store); });
  start.endingMonth = day.hall.Month;
  day.clockBehind = ClockIsBehindTheData(day.settings);
  if (day.clockBehind) Call(hooks.clockBehind);
  Call(hooks.beforeMonth);
  start.month = MonthOfTheDay(day, hooks);
  if (start.month.rolledOver) {
    if (const int m = MonthIndex(start.endingMonth); m >= 0)
      start.champion = day.hall.ChampionNames[static_cast<std::size_t>(m)];
  }
  start.bonus = BonusOfTheDay(day, start.month.rolledOver, hooks);
  return start;
}

}  // namespace fm
