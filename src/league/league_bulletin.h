// The league bulletin, MARLNLEA.ANS beside MARLNTOP.ANS: the league's ten
// best players, each name with its board's tag, in the top-ten bulletin's
// format. Written by the door at the end of a call and by `league run`.
#pragma once

#include <string>

#include "league/league_file.h"

namespace fm::league {

inline constexpr const char* kLeagueBulletinFileName = "MARLNLEA.ANS";

std::string LeagueBulletinBytes(const Standings& standings);

// Writes MARLNLEA.ANS from the standings held, when there are any. Gives 0
// or the errno of the failed write; never ends the program.
int WriteLeagueBulletin();

// A text as a screen or bulletin may show it: every byte that is not a
// printable CP437 character becomes '?', cut to `width`.
std::string Shown(std::string_view text, std::size_t width);

}  // namespace fm::league
