// flintmarlin-admin daily: the month's and the day's steps without a
// caller, then the bulletin; for cron.
#include <string>

#include "admin/admin.h"
#include "admin/commands.h"
#include "base/cp437.h"
#include "base/format.h"
#include "base/run_time_error.h"
#include "datafiles/bulletin.h"
#include "datafiles/calendar_steps.h"
#include "datafiles/datafiles.h"
#include "datafiles/rules.h"

namespace fm::admin {

int DailyCommand(const CommandContext& io) {
  std::ostream& out = io.out;
  // The records as start-up loads them, with its fixes in memory.
  GameSettings settings = NamingFile(DataFilePath(io.store, DataFile::Settings), [&] { return LoadGameSettings(io.store); });
  std::string startHighDate;
  if (settings.TodayHighDate.empty()) {
    startHighDate = TodayText();
    settings.TodayHighDate = startHighDate;
  }
  KeepStartUpFixes(settings, startHighDate);
  HighScoreTable table = NamingFile(DataFilePath(io.store, DataFile::HighScores), [&] { return LoadHighScores(io.store); });
  HallOfFame hall = NamingFile(DataFilePath(io.store, DataFile::HallOfFame), [&] { return LoadHallOfFame(io.store); });
  const std::string endingMonth = hall.Month;
  const bool clockBehind = ClockIsBehindTheData(settings);

  // No one is added at this start, so no one is left out of the ranking.
  const MonthStep month = NamingFile(DataFilePath(io.store, DataFile::HallOfFame), [&] {
    return RollOverMonthIfDue(io.store, hall, table, clockBehind, -1, std::string());
  });
  std::string champion;
  if (month.rolledOver) {
    if (const int m = MonthIndex(endingMonth); m >= 0) champion = hall.ChampionNames[static_cast<std::size_t>(m)];
  }
  BonusStep bonus;
  if (!month.rolledOver && !clockBehind) {
    bonus = NamingFile(DataFilePath(io.store, DataFile::Settings), [&] {
      return PayDaysHighBonus(io.store, settings, startHighDate, [&](const std::function<void(GameSettings&)>& change) {
        settings = UpdateGameSettings(io.store, settings, [&](GameSettings& s) {
          KeepStartUpFixes(s, startHighDate);
          change(s);
        });
      });
    });
  }
  const HighScoreTable ranked = NamingFile(DataFilePath(io.store, DataFile::HighScores), [&] { return RebuildHighScores(io.store); });
  NamingFile(kBulletinFileName, [&] { WriteTopTenBulletin(io.store, ranked); });

  const std::string utf8Champion = Cp437GlyphsToUtf8(champion);
  const std::string utf8Paid = Cp437GlyphsToUtf8(bonus.paid);
  if (io.json) {
    Json answer{{"clock_behind", clockBehind},
                {"month_rolled_over", month.rolledOver},
                {"month_champion", month.rolledOver ? Json(utf8Champion) : Json(nullptr)},
                {"backup", month.backup.empty() ? Json(nullptr) : Json(month.backup)},
                {"bonus_paid_to", bonus.paid.empty() ? Json(nullptr) : Json(utf8Paid)},
                {"written", kBulletinFileName}};
    io.Put(answer);
    return kExitDone;
  }
  if (clockBehind) {
    out << "The clock shows " << TodayText() << ", before the day's high date "
        << Cp437GlyphsToUtf8(settings.TodayHighDate) << " on file: no monthly rollover and no day's step.\n";
  } else if (month.rolledOver) {
    out << "A new month: " << Cp437GlyphsToUtf8(endingMonth) << "'s champion " << utf8Champion
        << " entered the hall of fame and a new game started (the files as they were are in " << month.backup
        << "/).\n";
  } else if (!bonus.paid.empty()) {
    out << utf8Paid << ", the day's high holder, got the bonus.\n";
  } else {
    out << "Nothing to do for " << TodayText() << ": the month and the day's high are up to date.\n";
  }
  out << "Wrote " << kBulletinFileName << ".\n";
  return kExitDone;
}

}  // namespace fm::admin
