// flintmarlin-admin players: every player in file order.
#include "admin/commands.h"
#include "admin/record_text.h"
#include "base/format.h"
#include "datafiles/datafiles.h"

namespace fm::admin {

int PlayersCommand(const CommandContext& io) {
  std::vector<std::pair<std::int16_t, PlayerRecord>> players;
  NamingFile(Name(io.store, DataFile::Players), [&] {
    ScanPlayers(io.store, [&](std::int16_t position, const PlayerRecord& p) {
      players.emplace_back(position, p);
      return true;
    });
  });
  if (io.json) {
    Json array = Json::array();
    for (const auto& [position, p] : players) array.push_back(WithFields(Json{{"number", position}}, p));
    io.Put(array);
    return kExitDone;
  }
  if (players.empty()) {
    io.out << "No players in " << Name(io.store, DataFile::Players) << ".\n";
    return kExitDone;
  }
  io.out << Right("No.", 5) << "  " << Column("Name", 30) << Right("Total score", 16) << Right("Today's score", 16)
         << "  " << Column("Rolls", 13) << Right("Minutes", 7) << "  Last played\n";
  for (const auto& [position, p] : players) {
    io.out << Right(std::to_string(position), 5) << "  " << Column(p.PlayerName, 30)
           << Right(SignedPointsText(p.TotalScore), 16) << Right(SignedPointsText(p.TodayScore), 16) << "  "
           << Column(IntegerText(p.RollsToday) + " of " + IntegerText(p.RollsAllowed), 13)
           << Right(Count(p.MinutesLeft), 7) << "  " << Utf8(p.LastPlayed) << "\n";
  }
  io.out << PlayersText(static_cast<std::int64_t>(players.size())) << ".\n";
  return kExitDone;
}

}  // namespace fm::admin
