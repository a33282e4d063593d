// The top-ten bulletin, MARLNTOP.ANS: its bytes, and writing them to the file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "datafiles/records.h"

namespace fm {

struct DataStore;  // datafiles/store.h

inline constexpr const char* kBulletinFileName = "MARLNTOP.ANS";

// The whole bulletin file: 25 lines of CP437 and ANSI, CR LF line ends.
std::string TopTenBulletinBytes(const HighScoreTable& table);

// Writes the table as MARLNTOP.ANS in the working directory, replacing an
// earlier file in one step. An I/O failure is a run-time error.
void WriteTopTenBulletin(const DataStore& store, const HighScoreTable& table);

// The same picture for any ten ranked names: the title field is 35
// columns, its first 19 on one line of the file and the rest on the next.
struct BulletinEntry {
  std::string name;
  SixByteReal score;
};
using BulletinEntries = std::array<BulletinEntry, kHighScorePlaces>;
inline constexpr std::string_view kTopTenBulletinTitle = "   FlintMARLIN Top Ten             ";
inline constexpr std::string_view kLeagueBulletinTitle = "FlintMARLIN League Top Ten         ";
static_assert(kTopTenBulletinTitle.size() == 35 && kLeagueBulletinTitle.size() == 35);
std::string RankedBulletinBytes(std::string_view title, const BulletinEntries& entries);

}  // namespace fm
