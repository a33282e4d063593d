// The top-ten bulletin, MARLNTOP.ANS: its bytes, and writing them to the file.
#pragma once

#include <string>

#include "datafiles/records.h"

namespace fm {

inline constexpr const char* kBulletinFileName = "MARLNTOP.ANS";

// The whole bulletin file: 25 lines of CP437 and ANSI, CR LF line ends.
std::string TopTenBulletinBytes(const HighScoreTable& table);

// Writes the table as MARLNTOP.ANS in the working directory, replacing an
// earlier file in one step. An I/O failure is a run-time error.
void WriteTopTenBulletin(const HighScoreTable& table);

}  // namespace fm
