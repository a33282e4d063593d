// flintmarlin-admin top: the top ten as the high-score view ranks the
// players now, and the hall of fame.
#include "admin/commands.h"
#include "admin/record_text.h"
#include "base/format.h"
#include "datafiles/datafiles.h"
#include "datafiles/records.h"
#include "datafiles/rules.h"
#include "storage/file_checks.h"

namespace fm::admin {
namespace {

HallOfFame HallForShowing(const DataStore& store) {
  return NamingFile(Name(store, DataFile::HallOfFame), [&] {
    if (!FileExists(DataFileName(DataFile::HallOfFame))) return NewHallOfFame();
    HallOfFame hall;
    if (!ReadHallOfFame(store, 1, hall)) FailedRead(store, DataFile::HallOfFame);
    return hall;
  });
}

// The table as RebuildHighScores would make it now, without storing it.
HighScoreTable RankedNow(const DataStore& store) {
  HighScoreTable table = ClearedHighScoreTable();
  NamingFile(Name(store, DataFile::Players), [&] {
    ScanPlayers(store, [&](std::int16_t, const PlayerRecord& p) {
      MergeIntoHighScores(table, p.PlayerName, p.TotalScore);
      return true;
    });
  });
  return table;
}

}  // namespace

int TopCommand(const CommandContext& io) {
  const HighScoreTable table = RankedNow(io.store);
  const HallOfFame hall = HallForShowing(io.store);
  if (io.json) {
    Json top = Json::array(), champions = Json::array();
    // The tables' fillers are nobody's: a place nobody holds is left out
    // of the ranking, a month without a champion has none (null).
    const auto filler = [](const std::string& name, std::string_view fillerName, SixByteReal score) {
      return name == fillerName && score.ToDouble() == 0;
    };
    for (int k = 0; k < kHighScorePlaces; ++k) {
      if (filler(table.Names[k], kNoHolderName, table.Scores[k])) continue;
      top.push_back(Json{{"place", k + 1}, {"name", Utf8(table.Names[k])}, {"score", FieldJson(table.Scores[k])}});
    }
    for (int m = 0; m < kMonths; ++m) {
      const bool none = filler(hall.ChampionNames[m], kNoChampionName, hall.ChampionScores[m]);
      champions.push_back(Json{{"month", std::string(kMonthNames[m])},
                               {"name", none ? Json(nullptr) : Json(Utf8(hall.ChampionNames[m]))},
                               {"score", none ? Json(nullptr) : FieldJson(hall.ChampionScores[m])}});
    }
    io.Put(Json{{"top_ten", top}, {"month", Utf8(hall.Month)}, {"hall_of_fame", champions}});
    return kExitDone;
  }
  io.out << "Top ten, as the high-score view ranks the players now:\n";
  for (int k = 0; k < kHighScorePlaces; ++k) {
    io.out << Right(std::to_string(k + 1), 4) << "  " << Column(table.Names[k], 30)
           << PadLeft(SignedPointsText(table.Scores[k]), 16) << "\n";
  }
  io.out << "\nHall of fame (the month being played: " << Utf8(hall.Month) << "):\n";
  for (int m = 0; m < kMonths; ++m) {
    io.out << "   " << kMonthNames[m] << "  " << Column(hall.ChampionNames[m], 30)
           << PadLeft(SignedPointsText(hall.ChampionScores[m]), 16) << "\n";
  }
  return kExitDone;
}

}  // namespace fm::admin
