#include "datafiles/datafiles.h"
#include "game/game.h"
#include "league/league.h"
#include "screens/league_screens.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {

void ShowHighScores(GameState& game) {
  ScreenReset();
  // On a disk that takes no writes the table shown is the one last read.
  TrySaving(game, [&] { game.HighScoreTable = RebuildHighScores(game.Store); });
  ShowHighScoreTable(game.HighScoreTable);
}

void ShowLeagueStandings() {
  league::Standings standings;
  const bool held = league::LoadStandings(standings);
  ShowLeagueStandings(standings, held, held ? league::OwnPlayersPlaced(standings) : std::vector<league::PlacedPlayer>{});
}

}  // namespace fm
