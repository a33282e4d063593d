// flintmarlin-admin delete: one player removed.
#include "admin/commands.h"
#include "admin/record_text.h"
#include "datafiles/maintenance.h"

namespace fm::admin {

int DeleteCommand(const CommandContext& io) {
  if (io.args.empty()) return io.Refuse(std::string("delete takes the player's name: delete NAME") + kNothingChanged);
  std::string typed;
  for (const std::string& word : io.args) typed += (typed.empty() ? "" : " ") + word;
  const DeletedPlayer deleted = DeletePlayer(io.store, Utf8ToCp437(typed));
  if (!deleted.found) {
    return io.Problem("no player named \"" + typed + "\" in " + Name(io.store, DataFile::Players) + kNothingChanged);
  }
  if (io.json) {
    io.Put(Json{{"deleted", Utf8(deleted.record.PlayerName)},
                {"number", deleted.place},
                {"players_left", deleted.playersLeft}});
  } else {
    io.out << "Deleted " << Utf8(deleted.record.PlayerName) << " (record " << deleted.place << "); "
           << PlayersText(deleted.playersLeft) << " left, later records renumbered; the high-score table rebuilt.\n";
  }
  return kExitDone;
}

}  // namespace fm::admin
