#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game_fixture.h"
#include "datafiles/node_lock.h"

namespace fm {
namespace {

using test::Points;

class MenuTest : public test::GameTest {};

TEST_F(MenuTest, CallerWhoIsNoSysopCannotReachTheSysopMenu) {
  StoreSettings([](GameSettings& s) { s.SysopLevel = 100; });
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  EXPECT_FALSE(game.CallerIsSysop);
  Keys("SQ");
  MainMenu(game);
  EXPECT_EQ(platform.Showed("Sysop Menu"), 0);
  EXPECT_EQ(platform.Showed("Toggle Bells"), 0);
  EXPECT_FALSE(platform.KeysPending());
}

// Who is the sysop, by the stored level, the caller's security and how
// the caller came in.
TEST_F(MenuTest, TheSysopIsTheLocalLogonByNameOrARemoteCallerAtASetLevel) {
  const struct {
    std::int32_t level;
    std::int16_t security;
    bool localByName;
    bool sysop;
  } cases[] = {
      {0, 255, false, false},  // a fresh board: no level set yet
      {0, 0, false, false},     {-5, 30, false, false}, {100, 99, false, false},
      {100, 100, false, true},  {100, 255, false, true}, {0, 0, true, true},
      {100, 10, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.level << " " << c.security << " " << c.localByName);
    Session().info.SecurityLevel = c.security;
    Session().info.LocalLogonByName = c.localByName;
    StoreSettings([&](GameSettings& s) { s.SysopLevel = c.level; });
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    EXPECT_EQ(game.CallerIsSysop, c.sysop);
  }
}

// The sysop line stays for the whole call although the level is raised
// above the caller's in the sysop menu.
TEST_F(MenuTest, SysopKeepsTheMenuAfterRaisingTheLevel) {
  StoreSettings([](GameSettings& s) { s.SysopLevel = 10; });
  GameState game;
  Keys(" ");                // title
  Keys("SS20000\rQ");       // sysop menu: level raised above the caller's 10
  Keys("SBQ");              // again: bells off
  Keys("QQ");               // main menu, closing menu
  EXPECT_EQ(Call(game), 0);
  GameSettings s = StoredSettings();
  EXPECT_EQ(s.SysopLevel, 20000);
  EXPECT_FALSE(s.BellsOn);
  EXPECT_FALSE(platform.KeysPending());
}

TEST_F(MenuTest, AfterPlayingTheCallerLandsInTheClosingMenu) {
  GameState game;
  game.SeedAtStart = false;
  Keys(" P Q");  // title, play, today's high, quit the game
  Keys("?YQ");   // closing menu: redraw, your info (a key), quit
  platform.PressKeys(" ", 1000);
  platform.PressKeys("Q", 1000);
  EXPECT_EQ(Call(game), 0);
  EXPECT_FALSE(platform.KeysPending());
  EXPECT_GE(platform.Showed("Quit to BBS"), 2);  // drawn again after ?
  EXPECT_GE(platform.Showed("Y O U R   I N F O"), 1);
}

TEST_F(MenuTest, MainMenuViewsAndRedraw) {
  StorePlayer("Mary", [](PlayerRecord& p) { p.TotalScore = Points(5000); });
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  Keys("H  ?Q");  // high scores and champions (a key each), redraw, quit
  MainMenu(game);
  EXPECT_FALSE(platform.KeysPending());
  EXPECT_GE(platform.Showed("H I G H   S C O R E S"), 1);
  EXPECT_GE(platform.Showed("M o n t h l y   C h a m p s"), 1);
  EXPECT_EQ(game.HighScoreTable.Names[0], "Mary");
  EXPECT_EQ(game.HighScoreTable.Names[1], "John Smith");
}

// Why a caller may not play today, at the start of the call: a box each,
// then the closing menu only.
struct StartBoxCase {
  const char* title;
  std::function<void(PlayerRecord&)> before;
  std::vector<std::string> boxes;
  std::int16_t minutesAllowed;
};

class StartBoxTest : public test::GameTest, public ::testing::WithParamInterface<StartBoxCase> {};

TEST_P(StartBoxTest, ShowsEachReasonThenTheClosingMenu) {
  const StartBoxCase& c = GetParam();
  StorePlayer("John Smith", [&](PlayerRecord& p) {
    p.LastPlayed = "03/01/95";
    p.RollsAllowed = 50;
    c.before(p);
  });
  GameState game;
  Keys(" ");
  Keys(std::string(c.boxes.size(), ' '));
  Keys("Q");
  EXPECT_EQ(Call(game), 0);
  EXPECT_FALSE(platform.KeysPending());
  for (const auto& box : c.boxes) EXPECT_GE(platform.Showed(box), 1) << box;
  EXPECT_EQ(platform.Showed("Play Marlin"), 0);
  EXPECT_GE(platform.Showed("Quit to BBS"), 1);
  EXPECT_EQ(game.CanPlay, false);
  EXPECT_EQ(Session().info.MinutesAllowed, c.minutesAllowed);
}

// "May this caller roll" is one rule: fewer rolls today than the sysop's
// rolls a day now. A caller whose rolls reach a rolls a day lowered during
// the day is told so at the start of the call (it used to be at the first
// turn, the start comparing with the higher RollsAllowed).
TEST_F(StartBoxTest, RollsUpToALoweredRollsADayEndPlayAtTheStart) {
  StoreSettings([](GameSettings& s) { s.RollsPerDay = 30; });
  StorePlayer("John Smith", [](PlayerRecord& p) {
    p.LastPlayed = "03/01/95";
    p.RollsAllowed = 50;
    p.RollsToday = 40;
  });
  GameState game;
  Keys("  Q");
  EXPECT_EQ(Call(game), 0);
  EXPECT_GE(platform.Showed("You've played all of"), 1);
  EXPECT_EQ(platform.Showed("Play Marlin"), 0);
  EXPECT_EQ(game.CanPlay, false);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, StartBoxTest,
    ::testing::Values(
        StartBoxCase{"rolls_used", [](PlayerRecord& p) { p.RollsToday = 50; }, {"You've played all of"}, 30},
        StartBoxCase{"points_gone", [](PlayerRecord& p) { p.TotalScore = Points(0.5); }, {"You're out of points"}, 30},
        StartBoxCase{"minutes_gone_gets_two", [](PlayerRecord& p) { p.MinutesLeft = 0; }, {"You're out of time"}, 2},
        StartBoxCase{"three_reasons_three_boxes",
                     [](PlayerRecord& p) {
                       p.MinutesLeft = 0;
                       p.RollsToday = 60;
                       p.TotalScore = SixByteReal{};
                     },
                     {"You're out of time", "You've played all of", "You're out of points"},
                     2}),
    [](const auto& test) { return std::string(test.param.title); });

class CalendarTest : public test::GameTest {};

TEST_F(CalendarTest, NewDayResetsTheAllowance) {
  struct Case {
    double total, expectedTotal;
  };
  for (const Case& c : {Case{0.5, 1000}, Case{3, 3}}) {
    test::TempDataDir own;
    StorePlayer("John Smith", [&](PlayerRecord& p) {
      p.LastPlayed = "02/28/95";
      p.RollsToday = 50;
      p.RollsAllowed = 50;
      p.MinutesLeft = 0;
      p.TodayScore = Points(300);
      p.TotalScore = Points(c.total);
    });
    StoreSettings([](GameSettings& s) { s.RollsPerDay = 70; });
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    PlayerRecord p = StoredPlayer();
    EXPECT_EQ(p.LastPlayed, "03/01/95");
    EXPECT_EQ(p.RollsToday, 0);
    EXPECT_EQ(p.RollsAllowed, 70);
    EXPECT_EQ(p.MinutesLeft, 30);
    EXPECT_EQ(p.TodayScore.ToDouble(), 0);
    EXPECT_EQ(p.TotalScore.ToDouble(), c.expectedTotal);
    EXPECT_EQ(game.CanPlay, c.expectedTotal >= 1);
  }
}

TEST_F(CalendarTest, DaysHighHolderGetsTheBonusOnALaterDate) {
  StorePlayer("Mary", [](PlayerRecord& p) { p.TotalScore = Points(200); });
  StoreSettings([](GameSettings& s) {
    s.TodayHighName = "Mary";
    s.TodayHighScore = Points(900);
    s.TodayHighDate = "02/28/95";
  });
  GameState game;
  LoadLikeStartUp(game);
  DailyChampionBonus(game);
  EXPECT_EQ(StoredPlayer(1).TotalScore.ToDouble(), 5200);
  GameSettings s = StoredSettings();
  EXPECT_EQ(s.TodayHighName, "No-One");
  EXPECT_EQ(s.TodayHighDate, "03/01/95");
  EXPECT_EQ(s.TodayHighScore.ToDouble(), 0);
  EXPECT_EQ(game.CurrentPlayer.PlayerName, "John Smith");
  EXPECT_EQ(game.CurrentPlayer.TotalScore.ToDouble(), 1000);

  // Once a day only: a second start the same day pays nothing.
  StoreSettings([](GameSettings& s2) { s2.TodayHighName = "Mary"; });
  GameState again;
  LoadLikeStartUp(again);
  DailyChampionBonus(again);
  EXPECT_EQ(StoredPlayer(1).TotalScore.ToDouble(), 5200);
}

TEST_F(CalendarTest, NoHolderFoundLeavesTheDateAlone) {
  StoreSettings([](GameSettings& s) {
    s.TodayHighName = "Nobody Here";
    s.TodayHighDate = "02/28/95";
  });
  GameState game;
  LoadLikeStartUp(game);
  DailyChampionBonus(game);
  EXPECT_EQ(StoredSettings().TodayHighDate, "02/28/95");
}

TEST_F(CalendarTest, MonthlyRolloverCrownsTheLeaderAndStartsAgain) {
  StorePlayer("Alice", [](PlayerRecord& p) { p.TotalScore = Points(500); });
  StorePlayer("Bob", [](PlayerRecord& p) { p.TotalScore = Points(1700); });
  {
    GameState setup;
    setup.HallOfFame = LoadHallOfFame(store);
    UpdateHallOfFame(store, setup.HallOfFame, [](HallOfFame& h) { h.Month = "Feb"; });
  }
  StoreSettings([](GameSettings& s) {
    s.TodayHighName = "Bob";
    s.TodayHighDate = "02/28/95";
  });
  GameState game;
  LoadLikeStartUp(game);
  MonthlyRollover(game);
  EXPECT_NE(platform.ScreenText().find("Please Hold, Monthly Rollover..."), std::string::npos);
  DailyChampionBonus(game);
  EXPECT_TRUE(game.MonthRolledOver);
  HallOfFame hall;
  ASSERT_TRUE(ReadHallOfFame(store, 1, hall));
  EXPECT_EQ(hall.Month, "Mar");
  EXPECT_EQ(hall.ChampionNames[1], "Bob");
  EXPECT_EQ(hall.ChampionScores[1].ToDouble(), 1700);
  EXPECT_EQ(hall.ChampionNames[2], "No-one");
  EXPECT_EQ(test::FileBytes("data/FltMRLIN.Dat").size(), 160u);
  EXPECT_EQ(StoredPlayer().PlayerName, "John Smith");
  EXPECT_EQ(StoredPlayer().RecordNumber, 0);
  EXPECT_EQ(game.CurrentPlayer.TotalScore.ToDouble(), 1000);
  EXPECT_EQ(ReadHighScores(store, 1).Names[0], "No-One");
  EXPECT_EQ(StoredSettings().TodayHighName, "Bob");  // no bonus in a rollover start
}

// A caller who holds output with XOFF while the rollover notice is drawn
// waits with the node lock free: other nodes' lock waits go on.
TEST_F(CalendarTest, ACallerHoldingOutputAtTheRolloverNoticeHoldsNoLock) {
  StorePlayer("Bob", [](PlayerRecord& p) { p.TotalScore = Points(1700); });
  UpdateHallOfFame(store, LoadHallOfFame(store), [](HallOfFame& h) { h.Month = "Feb"; });
  GameState game;
  LoadLikeStartUp(game);
  platform.line.Send("\x13");
  platform.Link().TakeIn();  // the caller holds output
  ASSERT_TRUE(platform.Link().Held());
  platform.line.Send("\x11", 5000);
  int waits = 0, waitsUnderLock = 0;
  platform.onWait = [&] {
    ++waits;
    waitsUnderLock += NodeLockHeld(game.Store);
  };
  MonthlyRollover(game);
  platform.onWait = nullptr;
  platform.Flush();
  EXPECT_GT(waits, 0);
  EXPECT_EQ(waitsUnderLock, 0);
  EXPECT_TRUE(game.MonthRolledOver);
  EXPECT_NE(platform.line.sent.find("Please Hold, Monthly Rollover..."), std::string::npos);
  EXPECT_EQ(LoadHallOfFame(store).ChampionNames[1], "Bob");
}

// The month rule is one: a month stored in other letter case is that
// month's slot in the hall of fame too (it used to record no champion).
TEST_F(CalendarTest, AMonthStoredInOtherLetterCaseGetsItsChampion) {
  for (const char* stored : {"FEB", "feb"}) {
    SCOPED_TRACE(stored);
    EraseDataFile(store, DataFile::Players);
    StorePlayer("Bob", [](PlayerRecord& p) { p.TotalScore = Points(1700); });
    UpdateHallOfFame(store, LoadHallOfFame(store), [stored](HallOfFame& h) { h.Month = stored; });
    GameState game;
    LoadLikeStartUp(game);
    MonthlyRollover(game);
    const HallOfFame hall = LoadHallOfFame(store);
    EXPECT_TRUE(game.MonthRolledOver && hall.Month == "Mar");
    EXPECT_EQ(hall.ChampionNames[1], "Bob");
    EXPECT_EQ(hall.ChampionScores[1].ToDouble(), 1700);
  }
}

// The newcomer whom the first start of a month adds did not play the
// month that ends, and is never its champion.
TEST_F(CalendarTest, ANewcomerOnTheFirstCallOfAMonthIsNotTheEndingMonthsChampion) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, double>> february;
    std::string champion;
    double score;
  } cases[] = {
      {"a player of 500", {{"Feb Player", 500}}, "Feb Player", 500},
      {"a tie at 1,000", {{"Feb Player", 1000}}, "Feb Player", 1000},
      {"later record wins a tie", {{"Amy", 700}, {"Ben", 700}}, "Ben", 700},
      {"nobody else", {}, "No-one", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("data");
    std::filesystem::create_directory("data");
    for (const auto& [name, points] : c.february) {
      const double score = points;
      StorePlayer(name, [score](PlayerRecord& p) { p.TotalScore = Points(score); });
    }
    HallOfFame stored = LoadHallOfFame(store);
    UpdateHallOfFame(store, stored, [](HallOfFame& h) { h.Month = "Feb"; });
    GameState game;
    Keys(" QQ");
    EXPECT_EQ(Call(game), 0);
    HallOfFame hall;
    ASSERT_TRUE(ReadHallOfFame(store, 1, hall));
    EXPECT_EQ(hall.Month, "Mar");
    EXPECT_EQ(hall.ChampionNames[1], c.champion);
    EXPECT_EQ(hall.ChampionScores[1].ToDouble(), c.score);
    EXPECT_EQ(CountPlayers(store), 1);
  }
}

// A hall of fame whose month names none of the twelve is damaged: the call
// ends with the run-time error naming it, and no player is erased.
TEST_F(CalendarTest, ADamagedMonthIsARunTimeErrorAndErasesNothing) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> monthField;  // the four bytes at offset 0
    bool damaged;
  } cases[] = {
      {"length 3 of zero bytes", {3, 0, 0, 0}, true},
      {"garbage", {3, 0xB1, 0x07, 'x'}, true},
      {"empty", {0, 'F', 'e', 'b'}, true},
      {"not a month", {3, 'X', 'y', 'z'}, true},
      {"lower case", {3, 'f', 'e', 'b'}, false},
      {"upper case", {3, 'M', 'A', 'R'}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("data");
    std::filesystem::create_directory("data");
    StorePlayer("Alice", [](PlayerRecord& p) { p.TotalScore = Points(500); });
    LoadHallOfFame(store);
    auto hall = test::FileBytes("data/HallFame.Dat");
    std::copy(c.monthField.begin(), c.monthField.end(), hall.begin());
    test::WriteBytes("data/HallFame.Dat", hall);
    GameState game;
    Keys(" QQ");
    const int end = Call(game);
    if (c.damaged) {
      EXPECT_EQ(end, 1000 + kReadPastEnd);
      EXPECT_EQ(CountPlayers(store), 2);  // Alice and the caller
      EXPECT_EQ(test::FileBytes("data/HallFame.Dat"), hall);
      EXPECT_FALSE(std::filesystem::exists("data/backup"));
    } else {
      EXPECT_EQ(end, 0);
    }
  }
}

// A node whose clock is behind the day the data last saw runs no month or
// day step, and says why in the log.
TEST_F(CalendarTest, ANodeWithItsClockBehindTheDataRunsNoRolloverAndNoDailyReset) {
  StorePlayer("Alice", [](PlayerRecord& p) { p.TotalScore = Points(500); });
  StorePlayer("John Smith", [](PlayerRecord& p) {
    p.LastPlayed = "03/05/95";
    p.RollsToday = 7;
    p.RollsAllowed = 50;
  });
  StoreSettings([](GameSettings& s) {
    s.TodayHighDate = "03/05/95";
    s.TodayHighName = "Alice";
  });
  HallOfFame stored = LoadHallOfFame(store);
  UpdateHallOfFame(store, stored, [](HallOfFame& h) { h.Month = "Apr"; });  // as a node with a later clock left it
  GameState game;  // the fake clock shows 03/01/95
  Keys(" QQ");
  EXPECT_EQ(Call(game), 0);
  EXPECT_FALSE(game.MonthRolledOver);
  EXPECT_EQ(CountPlayers(store), 2);
  HallOfFame hall;
  ASSERT_TRUE(ReadHallOfFame(store, 1, hall));
  EXPECT_EQ(hall.Month, "Apr");
  EXPECT_EQ(StoredPlayer(2).LastPlayed, "03/05/95");
  EXPECT_EQ(StoredPlayer(2).RollsToday, 7);
  EXPECT_EQ(StoredPlayer(1).TotalScore.ToDouble(), 500);  // no day's-high bonus
  ASSERT_EQ(platform.logged.size(), 1u);
  EXPECT_NE(platform.logged[0].find("before the day's high date 03/05/95"), std::string::npos) << platform.logged[0];
}

// The rollover copies what it erases first, and keeps the last three copies.
TEST_F(CalendarTest, TheRolloverKeepsACopyOfTheMonthItErases) {
  namespace fs = std::filesystem;
  StorePlayer("Alice", [](PlayerRecord& p) { p.TotalScore = Points(500); });
  LoadHighScores(store);
  HallOfFame stored = LoadHallOfFame(store);
  UpdateHallOfFame(store, stored, [](HallOfFame& h) { h.Month = "Feb"; });
  const auto players = test::FileBytes("data/FltMRLIN.Dat");
  const auto hallBefore = test::FileBytes("data/HallFame.Dat");
  // Three older copies, the oldest first.
  const auto now = fs::file_time_type::clock::now();
  const char* older[] = {"rollover-1994-11", "rollover-1994-12", "rollover-1995-01"};
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(std::string("data/backup/") + older[i]);
    fs::last_write_time(std::string("data/backup/") + older[i], now - std::chrono::hours(24 * (40 - i)));
  }
  GameState game;
  Keys(" QQ");
  EXPECT_EQ(Call(game), 0);
  ASSERT_TRUE(game.MonthRolledOver);
  // Alice as she was, and the caller whom this start-up added.
  const auto copied = test::FileBytes("data/backup/rollover-1995-02/FltMRLIN.Dat");
  ASSERT_EQ(copied.size(), 320u);
  EXPECT_TRUE(std::equal(players.begin(), players.end(), copied.begin()));
  EXPECT_EQ(test::FileBytes("data/backup/rollover-1995-02/HallFame.Dat"), hallBefore);
  EXPECT_TRUE(fs::exists("data/backup/rollover-1995-02/HighScor.Dat"));
  EXPECT_FALSE(fs::exists("data/backup/rollover-1994-11"));
  EXPECT_TRUE(fs::exists("data/backup/rollover-1994-12"));
  EXPECT_TRUE(fs::exists("data/backup/rollover-1995-01"));
  EXPECT_EQ(CountPlayers(store), 1);
}

TEST_F(CalendarTest, MonthInOtherLetterCaseIsTheSameMonth) {
  StorePlayer("Alice", [](PlayerRecord& p) { p.TotalScore = Points(500); });
  GameState setup;
  setup.HallOfFame = LoadHallOfFame(store);
  UpdateHallOfFame(store, setup.HallOfFame, [](HallOfFame& h) { h.Month = "MAR"; });
  GameState game;
  LoadLikeStartUp(game);
  MonthlyRollover(game);
  EXPECT_FALSE(game.MonthRolledOver);
  EXPECT_EQ(CountPlayers(store), 2);
}

}  // namespace
}  // namespace fm
