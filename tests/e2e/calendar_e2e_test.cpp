// The calendar with the real program: each call runs under faketime on a
// date of its own, one after the other on the same data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game_caller.h"

namespace fm {
namespace {

using test::GameCaller;
using test::TempDir;

class Calendar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
    test::WriteGameConfig(dir_);
    dir_.Write("data/.keep", "");
  }

  // One whole call on the date ("1995-03-01"); turns 0 quits at the menu.
  void CallOn(const std::string& date, const std::string& name, int turns) {
    std::vector<std::unique_ptr<GameCaller>> callers;
    callers.push_back(std::make_unique<GameCaller>(test::GameOptions(dir_.path(), "@" + date + " 10:00:00 x40"), name,
                                                   turns, 99, turns > 0));
    ASSERT_TRUE(test::DriveAll(callers, 60000)) << callers[0]->session.ScreenDump();
    ASSERT_EQ(callers[0]->failure, "");
    ASSERT_EQ(callers[0]->exitCode, 0) << callers[0]->session.ScreenDump();
  }

  const PlayerRecord* Find(const std::vector<PlayerRecord>& players, const std::string& name) {
    for (const auto& p : players) {
      if (p.PlayerName == name) return &p;
    }
    ADD_FAILURE() << name << " has no record";
    return nullptr;
  }

  TempDir dir_;
};

TEST_F(Calendar, NewDayResetsTheCallersDay) {
  CallOn("1995-03-01", "Day Player", 3);
  auto players = test::ReadPlayers(dir_);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].RollsToday, 3);
  EXPECT_EQ(players[0].LastPlayed, "03/01/95");
  const double total = players[0].TotalScore.ToDouble();
  // A day not lost makes the caller the day's high holder, paid on the next date.
  const double bonus = players[0].TodayScore.ToDouble() >= 0 ? 5000 : 0;

  CallOn("1995-03-02", "Day Player", 0);
  players = test::ReadPlayers(dir_);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].RollsToday, 0);
  EXPECT_EQ(players[0].RollsAllowed, 50);
  EXPECT_EQ(players[0].LastPlayed, "03/02/95");
  EXPECT_EQ(players[0].TodayScore.ToDouble(), 0);
  EXPECT_EQ(players[0].MinutesLeft, 30);
  EXPECT_EQ(players[0].TotalScore.ToDouble(), total + bonus >= 1 ? total + bonus : 1000);
}

TEST_F(Calendar, DaysHighBonusAndMonthlyRollover) {
  // Mary alone on the first: she holds the day's high with 0.
  CallOn("1995-03-01", "Mary", 0);
  EXPECT_EQ(test::ReadSettings(dir_).TodayHighName, "Mary");
  EXPECT_EQ(test::ReadSettings(dir_).TodayHighDate, "03/01/95");

  // A later date: Mary gets her 5,000 although John is calling; John then
  // holds the new day's high.
  CallOn("1995-03-02", "John", 0);
  auto players = test::ReadPlayers(dir_);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(Find(players, "Mary")->TotalScore.ToDouble(), 6000);
  EXPECT_EQ(Find(players, "John")->TotalScore.ToDouble(), 1000);
  GameSettings s = test::ReadSettings(dir_);
  EXPECT_EQ(s.TodayHighName, "John");
  EXPECT_EQ(s.TodayHighDate, "03/02/95");

  // The first start in April: Mary, March's leader, enters the hall of
  // fame; the player file starts again with John alone; no bonus for John
  // in this start.
  CallOn("1995-04-01", "John", 0);
  HallOfFame hall = test::ReadHall(dir_);
  EXPECT_EQ(hall.Month, "Apr");
  EXPECT_EQ(hall.ChampionNames[2], "Mary");
  EXPECT_EQ(hall.ChampionScores[2].ToDouble(), 6000);
  EXPECT_EQ(hall.ChampionNames[3], "No-one");
  players = test::ReadPlayers(dir_);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].PlayerName, "John");
  EXPECT_EQ(players[0].RecordNumber, 0);
  EXPECT_EQ(players[0].TotalScore.ToDouble(), 1000);
  EXPECT_EQ(test::ReadSettings(dir_).TodayHighDate, "03/02/95");
  // The table started empty; the end of the call ranked John alone.
  EXPECT_EQ(test::ReadScores(dir_).Names[0], "John");
  EXPECT_EQ(test::ReadScores(dir_).Names[1], "No-One");

  // The next start pays John's bonus.
  CallOn("1995-04-01", "Mary", 0);
  players = test::ReadPlayers(dir_);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(Find(players, "John")->TotalScore.ToDouble(), 6000);
  EXPECT_EQ(Find(players, "Mary")->TotalScore.ToDouble(), 1000);
  EXPECT_EQ(test::ReadSettings(dir_).TodayHighDate, "04/01/95");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("data/busy.$$$")));
}

}  // namespace
}  // namespace fm
