// The league in the door: the standings screen (the players with their
// board tags, then the boards, then the league's hall of fame, a page each
// in the frame of the score screens) and the league bulletin,
// MARLNLEA.ANS, in the top-ten bulletin's format. Shown only when the
// board has a league.cfg.
#pragma once

#include <string>

#include "league/league_file.h"

namespace fm {

inline constexpr const char* kLeagueBulletinFileName = "MARLNLEA.ANS";

// The three pages from the standings this board holds, each ending with a
// key; without standings yet, the pages say so.
void ShowLeagueStandings();

// The bulletin's bytes for these standings: the ten best players, each
// with its board's tag.
std::string LeagueBulletinBytes(const league::Standings& standings);

// Writes MARLNLEA.ANS from the standings held, when there are any. Gives 0
// or the errno of the failed write; never ends the program.
int WriteLeagueBulletin();

}  // namespace fm
