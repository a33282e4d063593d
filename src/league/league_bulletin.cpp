#include "league/league_bulletin.h"

#include "datafiles/bulletin.h"
#include "league/league.h"
#include "storage/atomic_file.h"

namespace fm::league {

std::string Shown(std::string_view text, std::size_t width) {
  std::string out;
  for (char c : text.substr(0, std::min(text.size(), width))) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7F || u == 0xFF ? '?' : c);
  }
  return out;
}

std::string LeagueBulletinBytes(const Standings& s) {
  BulletinEntries entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i >= s.players.size()) {
      entries[i] = {"No-One", SixByteReal()};
      continue;
    }
    const LeaguePlayer& p = s.players[i];
    const std::string tag = " [" + Shown(s.boards[p.board].tag, kTagCapacity) + "]";
    // Name and tag within the 29 columns of the bulletin's name field.
    entries[i] = {Shown(p.player.name, 29 - tag.size()) + tag, p.player.total};
  }
  return RankedBulletinBytes(kLeagueBulletinTitle, entries);
}

int WriteLeagueBulletin() {
  Standings s;
  if (!LoadStandings(s)) return 0;
  return WriteFileAtomically(kLeagueBulletinFileName, LeagueBulletinBytes(s));
}

}  // namespace fm::league
