// The league in the door: the standings' pages in the frame of the score
// screens, ten lines a page (the league's best players with their board
// tags, this board's own players with their league places, the boards, the
// league's hall of fame, then a page for each other board). Shown only
// when the board has a league.cfg.
#pragma once

#include <vector>

#include "league/league.h"

namespace fm {

// The pages of the standings this board holds and of its own players
// placed (league::OwnPlayersPlaced), each ending with a key (Q leaves
// them); without standings yet (`held` false), the pages say so.
void ShowLeagueStandings(const league::Standings& standings, bool held,
                         const std::vector<league::PlacedPlayer>& own);

}  // namespace fm
