// flintmarlin-admin bulletin: the high scores rebuilt and the bulletin
// written, as the door does.
#include "admin/commands.h"
#include "admin/record_text.h"
#include "datafiles/bulletin.h"
#include "datafiles/datafiles.h"

namespace fm::admin {

int BulletinCommand(const CommandContext& io) {
  const HighScoreTable table = NamingFile(Name(io.store, DataFile::HighScores), [&] { return RebuildHighScores(io.store); });
  NamingFile(kBulletinFileName, [&] { WriteTopTenBulletin(io.store, table); });
  if (io.json) {
    io.Put(Json{{"written", kBulletinFileName}});
  } else {
    io.out << "Wrote " << kBulletinFileName << " from the high-score table rebuilt now.\n";
  }
  return kExitDone;
}

}  // namespace fm::admin
