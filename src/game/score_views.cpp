#include "datafiles/datafiles.h"
#include "game/game.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {

void ShowHighScores(GameState& game) {
  ScreenReset();
  // On a disk that takes no writes the table shown is the one last read.
  TrySaving(game, [&] { game.HighScoreTable = RebuildHighScores(game.Store); });
  ShowHighScoreTable(game.HighScoreTable);
}

}  // namespace fm
