// Eight nodes of the real program on one data directory at once, as fast
// as faketime lets them play: no update is lost, every caller has one
// record of its own, and no lock file is left. Then nodes killed at random
// moments: every file stays whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "game_caller.h"

namespace fm {
namespace {

using test::GameCaller;
using test::TempDir;

// Eight is also the number of player records the first test must find at the end, one for each
// caller.
constexpr int kNodes = 8;
constexpr const char* kSpeed = "+0 x40";

// Callers are named "Node Caller 1" to "Node Caller 8", and each gets its own seed, seed + node.
// The names are the same on every call, so nodes started again on a used directory come back as
// the callers who played there before.
std::vector<std::unique_ptr<GameCaller>> StartNodes(const TempDir& dir, int turns, std::uint32_t seed) {
  std::vector<std::unique_ptr<GameCaller>> callers;
  for (int node = 0; node < kNodes; ++node) {
    callers.push_back(std::make_unique<GameCaller>(test::GameOptions(dir.path(), kSpeed),
                                                   "Node Caller " + std::to_string(node + 1), turns, seed + node));
  }
  return callers;
}

// Sizes are whole records and every record reads back within its fields.
void ExpectWholeFiles(const TempDir& dir) {
  namespace fs = std::filesystem;
  // The player file is an array of records, so a whole multiple of the record size is enough. The
  // other three each hold a single block, and the loop asks for exactly that size, because an
  // empty or doubled file would also pass the remainder check.
  const std::pair<const char*, std::size_t> files[] = {{"data/FltMRLIN.Dat", kPlayerRecordSize},
                                                       {"data/HighScor.Dat", kHighScoreTableSize},
                                                       {"data/HallFame.Dat", kHallOfFameSize},
                                                       {"data/Stats.Dat", kGameSettingsSize}};
  for (const auto& [name, size] : files) {
    // A node may be killed before it has made every file, so a file that is not there is passed
    // over.
    if (!fs::exists(dir.File(name))) continue;
    const auto bytes = test::ReadAll(dir.File(name));
    EXPECT_EQ(bytes.size() % size, 0u) << name << " " << bytes.size();
    if (size != kPlayerRecordSize) {
      EXPECT_EQ(bytes.size(), size) << name;
    }
  }
  const auto bytes = test::ReadAll(dir.File("data/FltMRLIN.Dat"));
  // The EXPECT above does not stop the test, so the loop bound itself must keep a torn record at
  // the end from being read past the buffer.
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    const std::size_t n = at / kPlayerRecordSize;
    EXPECT_LE(bytes[at + 2], 30) << "record " << n;
    EXPECT_LE(bytes[at + 51], 8) << "record " << n;
    const PlayerRecord p = PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data() + at, kPlayerRecordSize));
    // A record's number is its position in the file, counted from 0. A record written into the
    // wrong place shows here.
    EXPECT_EQ(p.RecordNumber, static_cast<std::int16_t>(n));
    EXPECT_TRUE(p.PlayerName.starts_with("Node Caller ")) << p.PlayerName;
    EXPECT_TRUE(p.LastPlayed == "Never" || p.LastPlayed.size() == 8) << p.LastPlayed;
    EXPECT_GE(p.TotalScore.ToDouble(), 0);
    // Bytes from 60 to the end of the record must stay zero; anything else there is stray data
    // from a bad write.
    for (std::size_t i = at + 60; i < at + kPlayerRecordSize; ++i) EXPECT_EQ(bytes[i], 0) << "record " << n;
  }
  if (fs::exists(dir.File("data/Stats.Dat"))) {
    const auto s = test::ReadAll(dir.File("data/Stats.Dat"));
    EXPECT_LE(s[1048], 10);
    EXPECT_EQ(s[1059], 10);
    EXPECT_GE(test::ReadSettings(dir).JackpotAmount.ToDouble(), 10000);
  }
}

TEST(Nodes, EightNodesAtOnceLoseNoUpdate) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  TempDir dir;
  test::WriteGameConfig(dir);
  dir.Write("data/.keep", "");
  auto callers = StartNodes(dir, 25, 1000);
  // All later sums assume that every caller has played to the end, so the test stops here if the
  // run did not complete.
  ASSERT_TRUE(test::DriveAll(callers, 100000));

  double created = 0;
  std::map<std::string, const GameCaller*> byName;
  for (int node = 0; node < kNodes; ++node) {
    const GameCaller& c = *callers[node];
    ASSERT_EQ(c.failure, "");
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_EQ(c.turnsPlayed, 25);
    // A lost bet of 40 takes 40 from a player and makes the jackpot 10040, so the sum stays 0.
    // Winning that jackpot gives the player 10040 and starts a new one at 10000: the sum is then
    // -40 + 10040 + 0 = 10000, the amount counted here for one jackpot.
    created += c.wins + 10000.0 * c.jackpots;
    byName["Node Caller " + std::to_string(node + 1)] = &c;
  }
  // The nodes race to add their records, so file order need not be node order; each record is
  // matched to its caller by name.
  const auto players = test::ReadPlayers(dir);
  ASSERT_EQ(players.size(), static_cast<std::size_t>(kNodes));
  double totals = 0;
  std::set<std::string> names;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const PlayerRecord& p = players[i];
    EXPECT_EQ(p.RecordNumber, static_cast<std::int16_t>(i));
    EXPECT_TRUE(names.insert(p.PlayerName).second) << p.PlayerName;
    // This must be an ASSERT: with an unknown name the next line's operator[] would insert a null
    // pointer and dereference it.
    ASSERT_EQ(byName.count(p.PlayerName), 1u) << p.PlayerName;
    const GameCaller& c = *byName[p.PlayerName];
    EXPECT_EQ(p.TotalScore.ToDouble(), c.lastTotal) << p.PlayerName;
    // Two nodes overwriting each other's record would leave fewer than 25 rolls here, even if the
    // points happened to agree.
    EXPECT_EQ(p.RollsToday, c.turnsPlayed) << p.PlayerName;
    // 1000 is what a new player starts with, so only the gain or loss since then enters the sum.
    totals += p.TotalScore.ToDouble() - 1000;
  }
  const double jackpot = test::ReadSettings(dir).JackpotAmount.ToDouble();
  // Wins and new jackpots make points; losses and jackpot wins only move
  // them between the players and the jackpot.
  EXPECT_EQ(totals + (jackpot - 10000), created);
  EXPECT_FALSE(std::filesystem::exists(dir.File("data/busy.$$$")));
  ExpectWholeFiles(dir);
}

TEST(Nodes, NodesKilledAtRandomLeaveEveryFileWhole) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  TempDir dir;
  test::WriteGameConfig(dir);
  dir.Write("data/.keep", "");
  std::mt19937 random(4242);
  for (int round = 0; round < 3; ++round) {
    // The rounds use seeds 2000 to 2007, 2010 to 2017 and 2020 to 2027, so no two nodes play the
    // same game. Each round goes on from the files the last one left.
    auto callers = StartNodes(dir, 50, 2000 + round * 10);
    std::vector<std::chrono::steady_clock::time_point> killAt;
    const auto start = std::chrono::steady_clock::now();
    // Each node gets its own moment, 300 to 4299 ms after the start. The fixed seed repeats these
    // delays from run to run, but not what a node is doing when its kill comes.
    for (int node = 0; node < kNodes; ++node) {
      killAt.push_back(start + std::chrono::milliseconds(300 + random() % 4000));
    }
    // The result is not asserted, because nodes cut off in the middle of a game are what this run
    // is meant to produce.
    test::DriveAll(callers, 20000, [&] {
      const auto now = std::chrono::steady_clock::now();
      for (int node = 0; node < kNodes; ++node) {
        if (now >= killAt[node] && !callers[node]->Finished()) callers[node]->Kill();
      }
    });
    // Nodes that outlived the drive are ended before the files are read, so that no writer is
    // still at work during the check.
    for (auto& caller : callers) {
      if (!caller->Finished()) caller->Kill();
    }
    ExpectWholeFiles(dir);
  }
  // A node after the killed ones plays and leaves no lock behind, whatever
  // lock file the killed nodes left.
  if (!std::filesystem::exists(dir.File("data/busy.$$$"))) dir.Write("data/busy.$$$", "BUSY BUSY BUSY\r\n");
  // The lock file exists by now in either case, so this caller must get past it. Its name is new
  // to the directory, so it must also be able to add a record after the kills.
  std::vector<std::unique_ptr<GameCaller>> last;
  last.push_back(std::make_unique<GameCaller>(test::GameOptions(dir.path(), kSpeed), "Node Caller 9", 2, 7));
  ASSERT_TRUE(test::DriveAll(last, 60000));
  EXPECT_EQ(last[0]->failure, "");
  EXPECT_EQ(last[0]->exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("data/busy.$$$")));
  ExpectWholeFiles(dir);
}

}  // namespace
}  // namespace fm
