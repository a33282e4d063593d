// flintmarlin-admin reset: a new game, as the monthly rollover starts one.
#include "admin/commands.h"
#include "admin/record_text.h"
#include "datafiles/bulletin.h"
#include "datafiles/maintenance.h"

namespace fm::admin {

int ResetCommand(const CommandContext& io) {
  const std::int32_t players = NamingFile(Name(io.store, DataFile::Players), [&] {
    const std::int32_t count = CountPlayers(io.store);
    if (io.yes) StartNewGame(io.store);
    return count;
  });
  if (io.json) {
    // Without --yes: how many a reset would erase.
    io.Put(Json{{"done", io.yes}, {io.yes ? "players_erased" : "players_to_erase", players}});
  } else if (!io.yes) {
    io.out << "reset would start a new game, as the monthly rollover does: erase " << Name(io.store, DataFile::Players) << " ("
           << PlayersText(players) << ") and " << Name(io.store, DataFile::HighScores)
           << ", and keep the settings and the hall of fame (no champion is entered).\n"
           << "Nothing was changed; run " << kProgram << " reset --yes to do it.\n";
  } else {
    io.out << "A new game: " << PlayersText(players)
           << " and the high-score table erased; the settings and the hall of "
           << "fame kept. " << kProgram << " bulletin writes the empty table into " << kBulletinFileName << ".\n";
  }
  return kExitDone;
}

}  // namespace fm::admin
