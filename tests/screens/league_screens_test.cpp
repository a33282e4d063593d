// The league's pages in the door and its bulletin: names with their board
// tags where the score screens put names, the boards and the champions,
// what a board without standings shows, and MARLNLEA.ANS in the top-ten
// bulletin's format.
#include "screens/league_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/game.h"
#include "league/league.h"
#include "league/league_file.h"
#include "base/hex.h"
#include "league/league_state.h"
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

// The standings made for ONE, with its players' places, and the snapshot
// of ONE they rank as ONE keeps it.
void WriteStandingsForOne(Standings s, const std::vector<PlayerLine>& players, std::vector<std::uint32_t> places) {
  league::Snapshot own;
  own.header = s.header;
  own.header.sender = "1:100/2";
  own.players = players;
  s.boards[0].data = DataDigest(own);
  s.recipient = "1:100/2";
  s.ownPlaces = std::move(places);
  std::filesystem::create_directories(kOwnFolder);
  std::ofstream(OwnSnapshotPath(HexText(s.boards[0].data)), std::ios::binary)
      << EncodeSnapshot(own) << std::string(kSignatureBytes, 's');
  WriteStandings(s);
}

// What a page shows between two columns of a row.
struct RowText {
  std::size_t page;
  int row, first, last;
  const char* text;
};
void ExpectRows(const std::vector<Snapshot>& pages, const std::vector<RowText>& rows) {
  for (const RowText& r : rows) {
    ASSERT_LT(r.page, pages.size());
    EXPECT_EQ(RowChars(pages[r.page], r.row, r.first, r.last), r.text) << "page " << r.page << ", row " << r.row;
  }
}

class LeagueScreensTest : public test::ScreenTest {
 protected:
  test::TempDataDir dir;
};

// The league's best, then this board's own players with their places, the
// boards, the champions, then every other board's page.
TEST_F(LeagueScreensTest, PlayersThisBoardBoardsChampionsThenEachBoardAPage) {
  WriteStandingsForOne(Sample(), {{"Bob", R(1500), R(0), 1, "12/21/26"}, {"Ann", R(5000), R(0), 1, "12/24/26"}},
                       {1, 2});
  const std::vector<Snapshot> shots = Run([] { ShowLeagueStandings(); }, 5);
  ASSERT_EQ(shots.size(), 6u);
  ExpectRows(shots, {
      {0, 4, 24, 54, "L E A G U E   S T A N D I N G S"},
      {0, 12, 11, 68, "   1  Ann                                   5,000 ONE     "},
      {0, 13, 11, 68, "   2  A name of thirty characters!!!        1,500 ONE     "},
      {0, 14, 11, 68, "   3  Hal                                     900 HUB     "},
      {1, 4, 31, 47, "B O A R D   O N E"},
      {1, 9, 12, 55, "1 of 2 boards, 1:100/2, 2 players, 6,500 poi"},
      {1, 12, 11, 68, "   1  Ann                                            5,000"},
      {1, 13, 11, 68, "   2  Bob                                            1,500"},
      {2, 4, 27, 51, "L E A G U E   B O A R D S"},
      {2, 12, 11, 68, "   1  ONE            2 1:100/2                       6,500"},
      {3, 4, 27, 51, "L E A G U E   C H A M P S"},
      // The newest month first.
      {3, 12, 13, 68, "Nov 2026 New Champ                           42 ONE     "},
      {3, 13, 13, 68, "Oct 2026 Old Champ                    1,234,567 HUB     "},
      // Another board: its players among the league's best, with their places.
      {4, 4, 31, 47, "B O A R D   H U B"},
      {4, 12, 11, 68, "   3  Hal                                              900"},
  });
  // Place 1 white, the rest light blue, as on the high-score screen.
  EXPECT_EQ(shots[0].At(17, 12).attr, 0x0F);
  EXPECT_EQ(shots[0].At(17, 13).attr, 0x09);
  for (int i = 0; i < 5; ++i) {
    test::ExpectTerminalShowsSame(shots[static_cast<std::size_t>(i)]);
    EXPECT_NE(RowChars(shots[static_cast<std::size_t>(i)], 22, 11, 68).find("PAUSE"), std::string::npos);
  }
}

// Scores of ten billion and more (up to the largest a board can reach, as
// the 6-byte real holds it) leave the board's tag whole: the name gives way.
TEST_F(LeagueScreensTest, AHugeScoreRunsIntoNothing) {
  Standings s = Sample();
  s.players[0].player.name = "A name of thirty characters!!!";
  s.players[0].player.total = R(1e18);
  s.players[1].player.total = R(12'345'678'901);
  s.hallOfFame[1].score = R(99'999'999'999);
  WriteStandings(s);
  const std::vector<Snapshot> shots = Run([] { ShowLeagueStandings(); }, 5);
  ExpectRows(shots, {
      {0, 12, 11, 68, "   1  A name of thirty c  999,999,999,999,737,856 ONE     "},
      {0, 13, 11, 68, "   2  A name of thirty characters  12,345,678,901 ONE     "},
      {2, 12, 13, 68, "Nov 2026 New Champ               99,999,999,999 ONE     "},
  });
  test::ExpectGolden(shots[0], "league_standings");
}

// More than ten players: a page of ten at a time, each with its place;
// Q at a pause leaves the league's pages.
TEST_F(LeagueScreensTest, MoreThanTenPlayersArePagedAndQLeaves) {
  Standings s = Sample();
  s.players.clear();
  for (int i = 0; i < 25; ++i) s.players.push_back({1, {"Player " + std::to_string(i + 1), R(1000 - i), R(0), 0, ""}});
  s.leaguePlayers = 12'345'678;
  WriteStandingsForOne(s, {{"Ann", R(5), R(0), 1, ""}}, {12'345'678});
  for (const char* key : {"x", "x", "x", "Q"}) platform.PressKeys(key, 1000);
  const std::vector<Snapshot> shots = Run([] { ShowLeagueStandings(); });
  ASSERT_EQ(shots.size(), 5u);
  ExpectRows(shots, {
      {0, 9, 12, 45, "The best 25 of 12,345,678 players "},
      {1, 12, 11, 30, "  11  Player 11     "},
      {1, 22, 12, 22, "Page 2 of 3"},
      {2, 16, 11, 30, "  25  Player 25     "},
      {3, 12, 11, 30, "12,345,678  Ann     "},
      // Q at this board's page: the boards' page never comes.
      {4, 4, 31, 47, "B O A R D   O N E"},
  });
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
