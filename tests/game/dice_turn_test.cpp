#include <algorithm>
#include <filesystem>
#include <string>

#include "datafiles/node_lock.h"
#include "screens/play_board.h"
#include "datafiles/turn_journal.h"
#include "storage/journal_file.h"
#include "storage/record_file.h"
#include "game_fixture.h"

namespace fm {
namespace {

using test::FindSeed;
using test::Points;
using test::PredictRoll;

// The bets that win on the given dice; every one of the twelve is tested.
struct BetTableCase {
  Dice dice;
  std::string winning;
};

TEST(BetTable, WinningKeysForTheDice) {
  const BetTableCase cases[] = {
      {{6, 2, 3, 6, 1, 4}, "ADGIJ"},    // a tie for highest counts for both dice
      {{5, 5, 1, 2, 3, 4}, "ABGIPS"},   // P on dice 1-2, S on dice 3-5
      {{4, 3, 2, 1, 1, 1}, "AGP"},      // a descending run is no S
      {{1, 3, 5, 2, 4, 6}, "FJ"},       // 1, 3, 5 is no S either
      {{2, 3, 4, 1, 1, 5}, "FJPS"},     // S on dice 1-3
      {{1, 1, 6, 6, 2, 2}, "CDGHIJP"},
  };
  for (const auto& c : cases) {
    std::string won;
    for (char key : std::string("ABCDEFGHIJPS")) {
      if (BetWins(key, c.dice)) won += key;
    }
    EXPECT_EQ(won, c.winning) << int(c.dice[0]) << int(c.dice[1]) << int(c.dice[2]) << int(c.dice[3])
                              << int(c.dice[4]) << int(c.dice[5]);
  }
  EXPECT_EQ(PayoffFactor('A'), 5);
  EXPECT_EQ(PayoffFactor('J'), 2);
  EXPECT_EQ(PayoffFactor('P'), 3);
  EXPECT_EQ(PayoffFactor('S'), 10);
}

TEST(BetTable, Jackpots) {
  EXPECT_TRUE(IsJackpot({1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(IsJackpot({6, 5, 4, 3, 2, 1}));
  EXPECT_TRUE(IsJackpot({4, 4, 4, 4, 4, 4}));
  EXPECT_FALSE(IsJackpot({1, 2, 3, 4, 6, 5}));
  EXPECT_FALSE(IsJackpot({4, 4, 4, 4, 4, 3}));
}

// The board draws and lights a bet by its key: each bet stands there once,
// and the board has no letter without its bet.
TEST(BetTable, EachBetHasItsOneLetterOnTheBoard) {
  for (const Bet& bet : kBets) {
    int letters = 0;
    for (const board::BetLetter& letter : board::kBetLetters) letters += letter.key == bet.key;
    EXPECT_EQ(letters, 1) << bet.key;
  }
  for (const board::BetLetter& letter : board::kBetLetters) {
    EXPECT_NE(FindBet(letter.key), nullptr) << letter.key;
    for (char beside : letter.litBeside) EXPECT_NE(FindBet(beside), nullptr) << letter.key << beside;
  }
}

// One whole call: title, P, the day's high, one bet of 100, Q, closing Q.
struct TurnCase {
  const char* title;
  char key;
  std::function<bool(const Dice&)> dice;
  double total, today, jackpot;
};

class WholeCallTurn : public test::GameTest, public ::testing::WithParamInterface<TurnCase> {};

bool NoJackpot(const Dice& d) { return !IsJackpot(d); }

TEST_P(WholeCallTurn, SettlesTheBetAndStoresBothRecords) {
  const TurnCase& c = GetParam();
  GameState game;
  game.SeedAtStart = false;
  game.Seed(FindSeed(c.dice));
  Keys(" P ");
  Keys(std::string(1, c.key) + "100\r");
  Keys("QQ", 20000);
  EXPECT_EQ(Call(game), 0);

  PlayerRecord p = StoredPlayer();
  EXPECT_EQ(p.TotalScore.ToDouble(), c.total);
  EXPECT_EQ(p.TodayScore.ToDouble(), c.today);
  EXPECT_EQ(p.RollsToday, 1);
  EXPECT_EQ(p.RollsAllowed, 50);
  EXPECT_EQ(p.LastPlayed, "03/01/95");
  GameSettings s = StoredSettings();
  EXPECT_EQ(s.JackpotAmount.ToDouble(), c.jackpot);
  EXPECT_EQ(s.TodayHighName, c.today >= 0 ? "John Smith" : "No-One");
  EXPECT_EQ(game.CurrentPlayer.TotalScore.ToDouble(), c.total);
  EXPECT_FALSE(std::filesystem::exists("data/busy.$$$"));
  EXPECT_TRUE(std::filesystem::exists("MARLNTOP.ANS"));
}

INSTANTIATE_TEST_SUITE_P(
    Bets, WholeCallTurn,
    ::testing::Values(
        TurnCase{"S_wins_ten_to_one", 'S', [](const Dice& d) { return NoJackpot(d) && BetWins('S', d); }, 2000,
                 1000, 10000},
        TurnCase{"S_loses_into_the_jackpot", 'S', [](const Dice& d) { return NoJackpot(d) && !BetWins('S', d); },
                 900, -100, 10100},
        TurnCase{"A_wins_five_to_one", 'A', [](const Dice& d) { return NoJackpot(d) && BetWins('A', d); }, 1500,
                 500, 10000},
        TurnCase{"G_wins_two_to_one", 'G', [](const Dice& d) { return NoJackpot(d) && BetWins('G', d); }, 1200,
                 200, 10000},
        TurnCase{"P_wins_three_to_one", 'P', [](const Dice& d) { return NoJackpot(d) && BetWins('P', d); }, 1300,
                 300, 10000},
        TurnCase{"J_loses", 'J', [](const Dice& d) { return NoJackpot(d) && !BetWins('J', d); }, 900, -100,
                 10100},
        TurnCase{"jackpot_one_to_six", 'B', [](const Dice& d) { return d == Dice{1, 2, 3, 4, 5, 6}; }, 11000,
                 10000, 10000},
        TurnCase{"jackpot_six_to_one", 'B', [](const Dice& d) { return d == Dice{6, 5, 4, 3, 2, 1}; }, 11000,
                 10000, 10000},
        TurnCase{"jackpot_six_equal", 'B',
                 [](const Dice& d) { return std::all_of(d.begin(), d.end(), [&](int v) { return v == d[0]; }); },
                 11000, 10000, 10000}),
    [](const auto& test) { return std::string(test.param.title); });

// A data directory of one call's own, inside the test's. Made before the
// call's GameState, it goes after it: the call's journal, which stays open
// after the turns, is closed with the call's store before the directory is
// removed (Windows removes no file that is still open, and the folder's
// removal then never ends).
class OwnCallDir {
 public:
  OwnCallDir() = default;
  OwnCallDir(const OwnCallDir&) = delete;
  OwnCallDir& operator=(const OwnCallDir&) = delete;

 private:
  test::TempDataDir dir_;
};

class DiceTurnTest : public test::GameTest {};

TEST_F(DiceTurnTest, JackpotBannerWithAndWithoutBells) {
  for (bool bells : {true, false}) {
    OwnCallDir own;
    StoreSettings([&](GameSettings& s) { s.BellsOn = bells; });
    platform.line.sent.clear();
    platform.screens.clear();
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    game.Seed(FindSeed([](const Dice& d) { return d == Dice{1, 2, 3, 4, 5, 6}; }));
    Keys("A5\rQ", 6000);
    PlayTurns(game);
    const std::string banner = "         \xFE \xFE \xFE \xFE \xFE \xFE \xFE \xFE \xFE \xFE    J A C K P O T    "
                               "\xFE \xFE \xFE \xFE \xFE \xFE \xFE \xFE \xFE \xFE";
    EXPECT_EQ(banner.size(), 68u);
    // The bells ring just before the banner shows (its colour and place
    // may come between them).
    EXPECT_EQ(test::WithoutSequences(platform.line.sent).find(std::string(10, '\x07') + banner) != std::string::npos, bells);
    EXPECT_NE(platform.line.sent.find(banner), std::string::npos);
    EXPECT_EQ(std::count(platform.line.sent.begin(), platform.line.sent.end(), '\x07'), bells ? 10 : 0);
    EXPECT_NE(std::find(platform.delays.begin(), platform.delays.end(), 5000), platform.delays.end());
  }
}

// The jackpot paid is the one on file when it is won, whatever this node
// read at start-up.
TEST_F(DiceTurnTest, JackpotPaysWhatOtherNodesFedIt) {
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  StoreSettings([](GameSettings& s) { s.JackpotAmount = Points(25000); });
  game.Seed(FindSeed([](const Dice& d) { return d == Dice{6, 5, 4, 3, 2, 1}; }));
  Keys("C1\rQ", 6000);
  PlayTurns(game);
  EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 26000);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10000);
}

TEST_F(DiceTurnTest, LossAddsToTheJackpotAsItNowStands) {
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  StoreSettings([](GameSettings& s) { s.JackpotAmount = Points(12345); });
  game.Seed(FindSeed([](const Dice& d) { return NoJackpot(d) && !BetWins('S', d); }));
  Keys("S100\rQ", 6000);
  PlayTurns(game);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 12445);
  EXPECT_EQ(game.GameSettings.JackpotAmount.ToDouble(), 12445);
}

TEST_F(DiceTurnTest, TurnIsCountedBeforeTheBet) {
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  game.Seed(FindSeed(NoJackpot));
  int rollsAtPrompt = -1;
  platform.beforeKey = [&](int) {
    if (rollsAtPrompt < 0 && platform.Row(16).find("Enter bet, 1,000 max :") != std::string::npos) {
      rollsAtPrompt = game.CurrentPlayer.RollsToday;
    }
  };
  Keys("D1\rQ", 6000);
  PlayTurns(game);
  EXPECT_EQ(rollsAtPrompt, 1);
  EXPECT_EQ(StoredPlayer().RollsToday, 1);
}

// The same player on another node played the last roll meanwhile: the
// roll is counted on the stored record, so this node stops at the limit.
TEST_F(DiceTurnTest, RollsADayAreCheckedOnTheStoredRecord) {
  StorePlayer("John Smith", [](PlayerRecord& p) {
    p.LastPlayed = "03/01/95";
    p.RollsToday = 49;
    p.RollsAllowed = 50;
  });
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  game.Seed(FindSeed(NoJackpot));
  platform.beforeKey = [&](int n) {
    if (n == 0) StorePlayer("John Smith", [](PlayerRecord& p) { ++p.RollsToday; });
  };
  Keys("A ");
  PlayTurns(game);
  EXPECT_FALSE(game.CanPlay);
  EXPECT_EQ(StoredPlayer().RollsToday, 50);
  EXPECT_EQ(game.CurrentPlayer.RollsToday, 50);
  EXPECT_EQ(platform.Showed("Enter bet"), 0);
  EXPECT_GE(platform.Showed("You've played all of"), 1);
  EXPECT_FALSE(platform.KeysPending());
}

// Q, R and ? count no turn but still write both records; a write shows as
// the reserved bytes, dirtied on disk, written back as zeros.
// Q, R and ? change no record: both are read again (another node's
// changes reach the game's copies) and neither is written, so no lock is
// taken for them.
TEST_F(DiceTurnTest, QuitRedrawAndHelpReadBothRecordsAndRewriteNeither) {
  for (char key : std::string("QR?")) {
    OwnCallDir own;
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    // Another node's changes, and reserved bytes that a rewrite would zero.
    PlayerRecord other = StoredPlayer();
    other.TotalScore = SixByteReal::FromDouble(4321);
    auto player = other.Encode();
    player[100] = 0x55;
    test::WriteBytes("data/FltMRLIN.Dat", std::vector<std::uint8_t>(player.begin(), player.end()));
    GameSettings otherSettings = StoredSettings();
    otherSettings.JackpotAmount = SixByteReal::FromDouble(23456);
    auto settings = otherSettings.Encode();
    settings[10] = 0x55;
    test::WriteBytes("data/Stats.Dat", std::vector<std::uint8_t>(settings.begin(), settings.end()));
    Keys(std::string(1, key) + (key == '?' ? "  " : "") + (key == 'Q' ? "" : "Q"));
    PlayTurns(game);
    EXPECT_EQ(test::FileBytes("data/FltMRLIN.Dat")[100], 0x55) << key;
    EXPECT_EQ(test::FileBytes("data/Stats.Dat")[10], 0x55) << key;
    EXPECT_EQ(game.CurrentPlayer.TotalScore.ToDouble(), 4321) << key;
    EXPECT_EQ(game.GameSettings.JackpotAmount.ToDouble(), 23456) << key;
    EXPECT_EQ(StoredPlayer().RollsToday, 0) << key;
    EXPECT_FALSE(platform.KeysPending()) << key;
  }
}

// The call ends at the amount prompt (the bet letter chosen, no amount
// taken): nothing was rolled, so the roll claimed is given back.
TEST_F(DiceTurnTest, ACallEndingAtTheAmountPromptSpendsNoRoll) {
  for (const bool hangUp : {true, false}) {
    OwnCallDir own;
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    Keys("A5");
    platform.beforeKey = [&](int n) {
      if (n != 1) return;
      if (hangUp) {
        platform.line.carrier = false;
      } else {
        platform.stopRequested = true;
      }
    };
    EXPECT_THROW(PlayTurns(game), ProgramEnd);
    platform.line.carrier = true;
    platform.stopRequested = false;
    EXPECT_EQ(StoredPlayer().RollsToday, 0) << hangUp;
    EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 1000) << hangUp;
  }
}

// Before each turn: time, then points, then rolls; the first reason only.
TEST_F(DiceTurnTest, PlayStopsOutOfPointsRollsOrTime) {
  {
    // All the points bet and lost: the next turn shows the points box.
    OwnCallDir own;
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    game.Seed(FindSeed([](const Dice& d) { return NoJackpot(d) && !BetWins('A', d); }));
    Keys("A1000\r ");
    PlayTurns(game);
    EXPECT_FALSE(game.CanPlay);
    EXPECT_EQ(platform.screens.back().find("You're out of points") != std::string::npos, true);
    EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 0);
  }
  {
    // The sysop's rolls per day, not the caller's allowance, is the limit.
    OwnCallDir own;
    StoreSettings([](GameSettings& s) { s.RollsPerDay = 1; });
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    game.Seed(FindSeed(NoJackpot));
    Keys("A1\r ");
    PlayTurns(game);
    EXPECT_FALSE(game.CanPlay);
    EXPECT_NE(platform.screens.back().find("You've played all of"), std::string::npos);
  }
  {
    OwnCallDir own;
    GameState game;
    LoadLikeStartUp(game);
    DailyReset(game);
    platform.screens.clear();
    Session().info.MinutesAllowed = 1;
    NoteDoorStart();
    Keys(" ");
    PlayTurns(game);
    EXPECT_FALSE(game.CanPlay);
    EXPECT_NE(platform.screens.back().find("You're out of time"), std::string::npos);
    EXPECT_EQ(platform.Showed("Your choice"), 0);
  }
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

using test::FindSeed;

bool NoJackpotDice(const Dice& d) { return !IsJackpot(d); }

class ShownTurnTest : public test::GameTest {
 protected:
  // The game's journal as it is now: its whole entries.
  static std::size_t JournalEntries(const DataStore& of) {
    const std::string path = TurnJournalPath(of);
    if (path.empty()) return 0;
    std::vector<std::uint8_t> bytes = test::FileBytes(path);
    return DecodeJournal(bytes).entries.size();
  }
};

// The result is lasting before the caller sees it: while the loss is on
// the screen the journal holds the turn.
TEST_F(ShownTurnTest, TheResultIsInTheJournalBeforeItIsShown) {
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  game.Seed(FindSeed([](const Dice& d) { return NoJackpotDice(d) && !BetWins('S', d); }));
  int seen = -1;
  platform.onDelay = [&] {
    if (seen < 0 && platform.Row(16).find("you lose") != std::string::npos) seen = static_cast<int>(JournalEntries(game.Store));
  };
  Keys("S100\rQ", 6000);
  PlayTurns(game);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 900);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10100);
}

// Where even the journal cannot be written the roll does not count: the
// caller is told, no points change hands, the sysop's log says why.
TEST_F(ShownTurnTest, WhereTheJournalCannotBeWrittenNoPointsChangeHands) {
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  test::WriteBytes("data/journal", {'x'});
  game.Seed(FindSeed([](const Dice& d) { return NoJackpotDice(d) && !BetWins('S', d); }));
  Keys("S100\r", 6000);
  PlayTurns(game);
  EXPECT_GE(platform.Showed(std::string(kCannotSaveText)), 1);
  EXPECT_EQ(platform.Showed("you lose"), 0);
  EXPECT_FALSE(game.CanPlay);
  EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 1000);
  EXPECT_EQ(game.CurrentPlayer.TotalScore.ToDouble(), 1000);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10000);
  bool told = false;
  for (const std::string& line : platform.logged) {
    told |= line.find("The game cannot save now (data/journal") != std::string::npos &&
            line.find("no points changed hands") != std::string::npos;
  }
  EXPECT_TRUE(told);
}

// The caller hangs up (a stop arrives) while another node holds the lock
// for longer than the call lasts: the result shown is stored all the same,
// by the next holder of the lock, once.
TEST_F(ShownTurnTest, AHangUpWhileALiveNodeHoldsTheLockLosesNothingShown) {
  GameState game;
  LoadLikeStartUp(game);
  DailyReset(game);
  game.Seed(FindSeed([](const Dice& d) { return NoJackpotDice(d) && !BetWins('S', d); }));
  LockFile otherNode;
  platform.onDelay = [&] {
    if (platform.Row(16).find("you lose") == std::string::npos || otherNode.Held()) return;
    int error = 0;
    ASSERT_EQ(otherNode.TryTake(LockFilePath(store), kLockFileContent, false, error), LockFile::Attempt::Taken);
    platform.stopRequested = true;
  };
  Keys("S100\r", 6000);
  try {
    PlayTurns(game);
    ADD_FAILURE() << "the call did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_FALSE(end.runTimeError);
  }
  EXPECT_TRUE(otherNode.Held());
  EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 1000);
  CloseTurnJournal(game.Store);
  game.Store.journal.Reset();  // this process's call is over
  EXPECT_EQ(otherNode.Release(), 0);
  platform.stopRequested = false;
  UpdateGameSettings(store, LoadGameSettings(store), [](GameSettings& s) { s.BellsOn = false; });
  EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 900);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10100);
  UpdateGameSettings(store, LoadGameSettings(store), [](GameSettings& s) { s.BellsOn = true; });
  EXPECT_EQ(StoredPlayer().TotalScore.ToDouble(), 900);
}

}  // namespace
}  // namespace fm
