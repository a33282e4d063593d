// The league in the door: the standings screen (the players with their
// board tags, then the boards, then the league's hall of fame, a page each
// in the frame of the score screens). Shown only when the board has a
// league.cfg.
#pragma once

#include "league/league.h"

namespace fm {

// The three pages of the standings this board holds, each ending with a
// key; without standings yet (`held` false), the pages say so.
void ShowLeagueStandings(const league::Standings& standings, bool held);

}  // namespace fm
