// flintmarlin-admin daily: the month's and the day's steps without a
// caller, then the bulletin; for cron.
#include <string>

#include "admin/admin.h"
#include "admin/commands.h"
#include "admin/record_text.h"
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
  GameSettings settings;
  HighScoreTable table;
  HallOfFame hall;
  std::string startHighDate;
  bool clockBehind = false;
  // No one is added at this start, so no one is left out of the ranking.
  const DayStart day = StartTheDay(DayRecords{io.store, settings, table, hall, startHighDate, clockBehind}, DayHooks{});
  const MonthStep& month = day.month;
  const BonusStep& bonus = day.bonus;
  const std::string& endingMonth = day.endingMonth;
  const std::string& champion = day.champion;
  const HighScoreTable ranked = NamingFile(Name(io.store, DataFile::HighScores), [&] { return RebuildHighScores(io.store); });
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
