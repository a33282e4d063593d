// The top-ten bulletin's bytes, apart from writing them to the file.
#pragma once

#include <string>

#include "datafiles/records.h"

namespace fm {

inline constexpr const char* kBulletinFileName = "MARLNTOP.ANS";

// The whole bulletin file: 25 lines of CP437 and ANSI, CR LF line ends.
std::string TopTenBulletinBytes(const HighScoreTable& table);

}  // namespace fm
