#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "storage/record_file.h"
#include "game_fixture.h"

namespace fm {
namespace {

namespace fs = std::filesystem;
using test::Points;

class StartUpTest : public test::GameTest {};

TEST_F(StartUpTest, FullPlayerFileTurnsANewCallerAwayWritingNothing) {
  LoadGameSettings(store);
  LoadHighScores(store);
  LoadHallOfFame(store);
  ASSERT_EQ(CreateEmptyFile("data/FltMRLIN.Dat"), 0);
  ASSERT_EQ(truncate("data/FltMRLIN.Dat", 160L * kMaxPlayers), 0);
  const auto settings = test::FileBytes("data/Stats.Dat");
  const auto scores = test::FileBytes("data/HighScor.Dat");
  GameState game;
  Keys(" ");
  EXPECT_EQ(Call(game), 0);
  EXPECT_GE(platform.Showed("The game is full,"), 1);
  EXPECT_NE(platform.line.sent.find("Compiled "), std::string::npos);  // the exit credits
  EXPECT_EQ(fs::file_size("data/FltMRLIN.Dat"), 160u * kMaxPlayers);
  EXPECT_EQ(test::FileBytes("data/Stats.Dat"), settings);
  EXPECT_EQ(test::FileBytes("data/HighScor.Dat"), scores);
  EXPECT_FALSE(fs::exists("MARLNTOP.ANS"));
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

// The dice follow the seed the platform's random source gives at start-up.
TEST_F(StartUpTest, TheDiceAreSeededFromTheRandomSource) {
  std::vector<int> rolls;
  for (std::uint32_t seed : {7u, 8u}) {
    platform.randomSeed = seed;
    GameState game;
    Keys(" QQ");
    EXPECT_EQ(Call(game), 0);
    // A fresh generator with the same seed must give the same twelve dice as the game does after
    // the call, so the call itself may not have used up a roll.
    std::mt19937 expected(seed);
    std::uniform_int_distribution<int> die(1, 6);
    std::vector<int> got, wanted;
    for (int i = 0; i < 12; ++i) {
      got.push_back(game.RollDie());
      wanted.push_back(die(expected));
    }
    EXPECT_EQ(got, wanted) << seed;
    rolls.insert(rolls.end(), got.begin(), got.end());
  }
  // The first twelve rolls belong to seed 7 and the last twelve to seed 8. They must differ, or
  // the comparison above could not tell the seeds apart.
  EXPECT_NE(std::vector<int>(rolls.begin(), rolls.begin() + 12), std::vector<int>(rolls.begin() + 12, rolls.end()));
}

TEST_F(StartUpTest, NameFromTheDropFileLosesItsControlCharacters) {
  Session().info.UserName = "Evil\x1b[2J\x07 Name";
  GameState game;
  Keys(" QQ");
  EXPECT_EQ(Call(game), 0);
  // The escape byte and the bell are dropped one by one; the printable "[2J" that followed the
  // escape stays in the name.
  EXPECT_EQ(StoredPlayer().PlayerName, "Evil[2J Name");
}

TEST_F(StartUpTest, SysopLinesStayOnTheLocalConsole) {
  GameState game;
  Keys(" QQ");
  EXPECT_EQ(Call(game), 0);
  EXPECT_EQ(platform.line.sent.find("Total Players in DataBase"), std::string::npos);
  EXPECT_EQ(game.PlayerCount, 1);
}

TEST_F(StartUpTest, OldDataVersionIsRaisedWithTheNextSave) {
  StoreSettings([](GameSettings& s) {
    s.DataVersion = 7;
    s.TodayHighDate = "";
  });
  GameState game;
  Keys(" QQ");
  EXPECT_EQ(Call(game), 0);
  GameSettings s = StoredSettings();
  EXPECT_EQ(s.DataVersion, 10);
  EXPECT_EQ(s.TodayHighDate, "03/01/95");
}

// The day's high at the end of a call: greater or equal takes it; a
// caller who could not play leaves it alone.
TEST_F(StartUpTest, DaysHighAtTheEndOfTheCall) {
  struct Case {
    double today;
    bool canPlay;
    bool holder;
  };
  for (const Case& c : {Case{0, true, true}, Case{-5, true, false}, Case{50, false, false}}) {
    // A data directory for each case, so the high stored by one case is not the mark the next has
    // to beat.
    test::TempDataDir own;
    StorePlayer("John Smith", [&](PlayerRecord& p) {
      p.LastPlayed = "03/01/95";
      p.RollsAllowed = 50;
      p.TodayScore = Points(c.today);
      // 50 rolls made out of 50 allowed leaves none. The score of 50 would beat the standing 0, so
      // the missing rolls are what keeps the name at "No-One".
      if (!c.canPlay) p.RollsToday = 50;
    });
    GameState game;
    Keys(c.canPlay ? " QQ" : "  Q");
    EXPECT_EQ(Call(game), 0);
    GameSettings s = StoredSettings();
    EXPECT_EQ(s.TodayHighName, c.holder ? "John Smith" : "No-One") << c.today;
    EXPECT_EQ(s.TodayHighScore.ToDouble(), c.holder ? c.today : 0) << c.today;
  }
}

TEST_F(StartUpTest, MinutesLeftAreSavedAtTheEnd) {
  GameState game;
  Keys(" Q", 1000);
  Keys("Q", 150000);  // two and a half minutes in the closing menu
  EXPECT_EQ(Call(game), 0);
  EXPECT_EQ(StoredPlayer().MinutesLeft, 28);
}

// A wall clock that jumps during the call (daylight saving ending or
// beginning, an NTP step) changes nothing of what the call stores: before,
// an hour back stored about -1,380 minutes and locked the player out.
TEST_F(StartUpTest, MinutesLeftSavedAreTheMinutesSpentWhateverTheWallClockDoes) {
  constexpr long kHour = 3600L * 1000;
  for (long step : {-kHour, kHour, -90L * 1000, 90L * 1000}) {
    SCOPED_TRACE(step);
    StorePlayer("John Smith", [](PlayerRecord& p) { p.MinutesLeft = 30; });
    NoteDoorStart();
    platform.StepWallClockAt(platform.steadyMilliseconds + 60 * 1000, step);
    GameState game;
    Keys(" Q", 1000);
    Keys("Q", 150000);  // two and a half minutes in the closing menu
    EXPECT_EQ(Call(game), 0);
    EXPECT_EQ(StoredPlayer().MinutesLeft, 28);
    EXPECT_EQ(platform.Showed("time has expired"), 0);
  }
}

// Every end of a call that reaches the exit charges the minutes spent, as
// Quit does; the caller who has gone gets nothing more drawn.
enum class CallEnd { HangUp, StopSignal, F9, Idle, TimeUp };
// The name becomes the end of the test's name; minutesLeft is what the stored record must hold
// after the call.
struct CallEndCase {
  const char* name;
  CallEnd end;
  std::int16_t minutesLeft;
};

class CallEndTest : public test::GameTest, public ::testing::WithParamInterface<CallEndCase> {};

TEST_P(CallEndTest, ChargesTheMinutesSpent) {
  const CallEndCase& c = GetParam();
  // Idle and TimeUp both leave the main menu waiting without a key. The three minutes stored here
  // are what makes the time run out first, down to 0.
  if (c.end == CallEnd::TimeUp) {
    StorePlayer("John Smith", [](PlayerRecord& p) {
      p.LastPlayed = "03/01/95";
      p.MinutesLeft = 3;
      p.RollsAllowed = 50;
    });
  }
  Keys(" ");  // the title; then the main menu waits
  if (c.end == CallEnd::F9) {
    platform.PressExtendedKey(0x43, 150000);
  } else if (c.end == CallEnd::HangUp || c.end == CallEnd::StopSignal) {
    Keys("Z", 150000);  // a key the menu ignores
    const bool hangUp = c.end == CallEnd::HangUp;
    // The hook cuts the call at key number 1 and lets other keys pass. It takes hangUp by value
    // because that local is gone by the time Call runs the hook.
    platform.beforeKey = [this, hangUp](int n) {
      if (n != 1) return;
      if (hangUp)
        platform.line.carrier = false;
      else
        platform.stopRequested = true;
    };
  }
  GameState game;
  EXPECT_EQ(Call(game), 0);
  EXPECT_EQ(StoredPlayer().MinutesLeft, c.minutesLeft);
  EXPECT_FALSE(game.MinutesToSave);
  EXPECT_EQ(platform.Showed("Writing Bulletins"), 0);
}

// The last argument names the tests after the cases. GoogleTest accepts letters, digits and
// underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Ends, CallEndTest,
                         ::testing::Values(CallEndCase{"hang_up_after_150_s", CallEnd::HangUp, 28},
                                           CallEndCase{"stop_signal_after_150_s", CallEnd::StopSignal, 28},
                                           CallEndCase{"f9_after_150_s", CallEnd::F9, 28},
                                           CallEndCase{"idle_limit", CallEnd::Idle, 27},
                                           CallEndCase{"time_used_up", CallEnd::TimeUp, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// The caller hangs up while another node holds the lock: the save of the
// minutes that ends the call waits for that node (the caller has gone
// already; giving up would let a hang-up keep the day's time).
TEST_F(StartUpTest, AHangUpWhileAnotherNodeHoldsTheLockStillChargesTheMinutes) {
  Keys(" ");
  Keys("Z", 150000);
  LockFile otherNode;
  int pausesHeld = 0;
  platform.beforeKey = [&](int n) {
    if (n != 1) return;
    platform.line.carrier = false;
    int error = 0;
    ASSERT_EQ(otherNode.TryTake(LockFilePath(store), kLockFileContent, false, error), LockFile::Attempt::Taken);
    platform.onDelay = [&] {
      if (++pausesHeld == 20) {
        EXPECT_EQ(otherNode.Release(), 0);
      }
    };
  };
  GameState game;
  EXPECT_EQ(Call(game), 0);
  EXPECT_GE(pausesHeld, 20);
  EXPECT_EQ(StoredPlayer().MinutesLeft, 28);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

TEST_F(StartUpTest, TheBulletinShowsTheStandingsAfterTheCall) {
  StorePlayer("Mary", [](PlayerRecord& p) { p.TotalScore = Points(5000); });
  LoadHighScores(store);  // the table on file lists nobody yet
  GameState game;
  Keys(" QQ");
  EXPECT_EQ(Call(game), 0);
  const auto bulletin = test::FileBytes("MARLNTOP.ANS");
  const std::string text(bulletin.begin(), bulletin.end());
  EXPECT_NE(text.find("Mary"), std::string::npos);
  EXPECT_NE(text.find("John Smith"), std::string::npos);
  EXPECT_EQ(LoadHighScores(store).Names[0], "Mary");
}

// Several nodes starting in a new month at once: the rollover runs once,
// the champion is the ending month's leader, every caller has one record.
TEST_F(StartUpTest, NodesStartingTheMonthTogetherRollOverOnce) {
  StorePlayer("Leader", [](PlayerRecord& p) { p.TotalScore = Points(9000); });
  StorePlayer("Other", [](PlayerRecord& p) { p.TotalScore = Points(800); });
  {
    HallOfFame h = LoadHallOfFame(store);
    UpdateHallOfFame(store, h, [](HallOfFame& x) { x.Month = "Feb"; });
  }
  constexpr int kNodes = 5;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      test::GamePlatform own;
      // The node holding the lock runs in real time (its syncs take what
      // the disk takes): a waiting node's pauses take real time too, so
      // that its minute's wait for a live holder is not over in a moment.
      own.onDelay = [] { ::usleep(2000); };
      SetPlatform(&own);
      DoorSession ownSession{own};
      ownSession.info = Session().info;
      SetSession(&ownSession);
      Session().info.UserName = "Caller " + std::to_string(node);
      Session().info.BaudRate = 0;
      int status = 0;
      try {
        GameState game;
        game.GameSettings = LoadGameSettings(game.Store);
        FindOrAddCaller(game);
        game.HighScoreTable = LoadHighScores(game.Store);
        game.HallOfFame = LoadHallOfFame(game.Store);
        MonthlyRollover(game);
        DailyChampionBonus(game);
        DailyReset(game);
        status = game.MonthRolledOver ? 1 : 2;
      } catch (const ProgramEnd& end) {
        status = 10 + end.exitCode;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  int rolled = 0;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
    rolled += WEXITSTATUS(status) == 1;
  }
  EXPECT_EQ(rolled, 1);
  HallOfFame hall;
  ASSERT_TRUE(ReadHallOfFame(store, 1, hall));
  EXPECT_EQ(hall.Month, "Mar");
  EXPECT_EQ(hall.ChampionNames[1], "Leader");
  EXPECT_EQ(hall.ChampionScores[1].ToDouble(), 9000);
  std::set<std::string> names;
  ScanPlayers(store, [&](std::int16_t position, const PlayerRecord& p) {
    EXPECT_EQ(p.RecordNumber, position);
    EXPECT_TRUE(names.insert(p.PlayerName).second) << p.PlayerName;
    return true;
  });
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kNodes));
  EXPECT_EQ(names.count("Leader"), 0u);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

}  // namespace
}  // namespace fm
