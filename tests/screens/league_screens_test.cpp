// The league's pages in the door and its bulletin: names with their board
// tags where the score screens put names, the boards and the champions,
// what a board without standings shows, and MARLNLEA.ANS in the top-ten
// bulletin's format.
#include "screens/league_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "league/league.h"
#include "league/league_file.h"
#include "screen_harness.h"
#include "datafiles/bulletin.h"
#include "league/league_bulletin.h"
#include "support/data_dir.h"

namespace fm {
namespace {

using namespace fm::league;
using test::RowChars;
using test::Snapshot;

SixByteReal R(double v) { return SixByteReal::FromDouble(v); }

Standings Sample() {
  Standings s;
  s.header.league = "L1";
  s.header.sender = "1:100/1";
  s.header.epoch = 1;
  s.header.sequence = 3;
  s.header.month = Month{2026, 12};
  s.header.version = "1.0";
  s.boards.push_back({"1:100/2", "ONE", "1.0", 4, 0, Month{2026, 12}, 2, R(6500), std::string(16, 'a')});
  s.boards.push_back({"1:100/1", "HUB", "1.0", 2, 0, Month{2026, 12}, 1, R(900), std::string(16, 'b')});
  s.players.push_back({0, {"Ann", R(5000), R(20), 3, "12/24/26"}});
  s.players.push_back({0, {"A name of thirty characters!!!", R(1500), R(0), 1, "12/21/26"}});
  s.players.push_back({1, {"Hal", R(900), R(0), 0, "12/20/26"}});
  s.leaguePlayers = 3;
  s.hallOfFame.push_back({Month{2026, 10}, "Old Champ", "HUB", R(1234567)});
  s.hallOfFame.push_back({Month{2026, 11}, "New Champ", "ONE", R(42)});
  return s;
}

void WriteStandings(const Standings& s) {
  std::filesystem::create_directories("league");
  std::ofstream out(kStandingsFile, std::ios::binary);
  out << EncodeStandings(s) << std::string(kSignatureBytes, 's');
}

class LeagueScreensTest : public test::ScreenTest {
 protected:
  test::TempDataDir dir;
};

TEST_F(LeagueScreensTest, PlayersThenBoardsThenChampionsEachAPage) {
  WriteStandings(Sample());
  const std::vector<Snapshot> shots = Run([] { ShowLeagueStandings(); }, 3);
  ASSERT_EQ(shots.size(), 4u);
  const Snapshot& players = shots[0];
  EXPECT_EQ(RowChars(players, 4, 24, 54), "L E A G U E   S T A N D I N G S");
  EXPECT_EQ(RowChars(players, 12, 13, 67), " 1  Ann                            ONE            5,000");
  EXPECT_EQ(RowChars(players, 13, 13, 67), " 2  A name of thirty characters!!! ONE            1,500");
  EXPECT_EQ(RowChars(players, 14, 13, 67), " 3  Hal                            HUB              900");
  // Place 1 white, the rest light blue, as on the high-score screen.
  EXPECT_EQ(players.At(17, 12).attr, 0x0F);
  EXPECT_EQ(players.At(17, 13).attr, 0x09);

  EXPECT_EQ(RowChars(shots[1], 4, 27, 51), "L E A G U E   B O A R D S");
  EXPECT_EQ(RowChars(shots[1], 12, 17, 67), "ONE       1:100/2                2            6,500");
  EXPECT_EQ(RowChars(shots[2], 4, 27, 51), "L E A G U E   C H A M P S");
  // The newest month first.
  EXPECT_EQ(RowChars(shots[2], 12, 13, 67), "Nov 2026 New Champ                     ONE           42");
  EXPECT_EQ(RowChars(shots[2], 13, 13, 67), "Oct 2026 Old Champ                     HUB    1,234,567");
  for (int i = 0; i < 3; ++i) {
    test::ExpectTerminalShowsSame(shots[static_cast<std::size_t>(i)]);
    EXPECT_NE(RowChars(shots[static_cast<std::size_t>(i)], 22, 11, 68).find("PAUSE"), std::string::npos);
  }
}

TEST_F(LeagueScreensTest, ABoardWithoutStandingsSaysSo) {
  const std::vector<Snapshot> shots = Run([] { ShowLeagueStandings(); }, 3);
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(RowChars(shots[0], 12, 17, 39), "No league standings yet");
  // Damaged standings read as none.
  std::filesystem::create_directories("league");
  std::ofstream(kStandingsFile) << "FMLG not really";
  const std::vector<Snapshot> again = Run([] { ShowLeagueStandings(); }, 3);
  EXPECT_EQ(RowChars(again[0], 12, 17, 39), "No league standings yet");
}

TEST(LeagueBulletin, TheTopTenBulletinsFormWithTagsBesideTheNames) {
  const std::string bytes = LeagueBulletinBytes(Sample());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(bytes.substr(at, end + 2 - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_NE(lines[5].find("FlintMARLIN League "), std::string::npos);
  EXPECT_NE(lines[6].find("Top Ten"), std::string::npos);
  // Rank 1: the name and its tag fill the 29 columns of the name field.
  EXPECT_NE(lines[13].find("Ann [ONE]" + std::string(20, ' ') + "\x1b[0;1;33m"), std::string::npos) << lines[13];
  // A name cut so that its tag still fits.
  EXPECT_NE(lines[14].find("A name of thirty charac [ONE]\x1b[0;1;33m"), std::string::npos)
      << lines[14];
  EXPECT_NE(lines[16].find("No-One"), std::string::npos);
  // The same lines as the top-ten bulletin around the title and entries.
  const std::string topTen = TopTenBulletinBytes(ClearedHighScoreTable());
  const std::size_t fiveLines = topTen.find("\xB3");
  EXPECT_EQ(bytes.substr(0, fiveLines), topTen.substr(0, fiveLines));
  EXPECT_EQ(lines[24], topTen.substr(topTen.rfind("\r\n", topTen.size() - 3) + 2));
}

}  // namespace
}  // namespace fm
