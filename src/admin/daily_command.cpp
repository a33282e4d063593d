#include "admin/daily_command.h"

#include <string>

#include "admin/json.h"
#include "base/cp437.h"
#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "game/game.h"
#include "game/game_state.h"
#include "screens/bulletin.h"
#include "screens/screens.h"
#include "text/format.h"

namespace fm::admin {

int RunDaily(bool json, std::ostream& out, std::ostream& /*err*/) {
  GameState game;
  const std::string endingMonth = LoadHallOfFame().Month;
  RunDayStepsWithoutCaller(game);
  std::string champion;
  if (game.MonthRolledOver) {
    for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
      if (UpperText(kMonthNames[m]) == UpperText(endingMonth)) champion = game.HallOfFame.ChampionNames[m];
    }
  }
  SetFileInHand(std::string(DataFileName(DataFile::HighScores)));
  const HighScoreTable table = RebuildHighScores();
  SetFileInHand(std::string(kBulletinFileName));
  WriteTopTenBulletin(table);

  const std::string utf8Champion = Cp437GlyphsToUtf8(champion);
  const std::string utf8Paid = Cp437GlyphsToUtf8(game.ChampionPaid);
  if (json) {
    out << JsonObject()
               .Bool("clock_behind", game.ClockBehind)
               .Bool("month_rolled_over", game.MonthRolledOver)
               .Raw("month_champion", game.MonthRolledOver ? JsonString(utf8Champion) : "null")
               .Raw("backup", game.RolloverBackup.empty() ? "null" : JsonString(game.RolloverBackup))
               .Raw("bonus_paid_to", game.ChampionPaid.empty() ? "null" : JsonString(utf8Paid))
               .Text("written", kBulletinFileName)
               .str()
        << "\n";
    return 0;
  }
  if (game.ClockBehind) {
    out << "The clock shows " << TodayText() << ", before the day's high date "
        << Cp437GlyphsToUtf8(game.GameSettings.TodayHighDate)
        << " on file: no monthly rollover and no day's step.\n";
  } else if (game.MonthRolledOver) {
    out << "A new month: " << Cp437GlyphsToUtf8(endingMonth) << "'s champion " << utf8Champion
        << " entered the hall of fame and a new game started (the files as they were are in "
        << game.RolloverBackup << "/).\n";
  } else if (!game.ChampionPaid.empty()) {
    out << utf8Paid << ", the day's high, got the 5,000-point bonus.\n";
  } else {
    out << "Nothing to do for " << TodayText() << ": the month and the day's high are up to date.\n";
  }
  out << "Wrote " << kBulletinFileName << ".\n";
  return 0;
}

}  // namespace fm::admin
