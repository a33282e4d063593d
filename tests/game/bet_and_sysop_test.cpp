#include <algorithm>
#include <string>

#include "game_fixture.h"

namespace fm {
namespace {

using test::Points;

struct BetEntryCase {
  const char* title;
  std::string keys;
  double bet;
  int tooMuch;  // "Too much!" refusals
  int small;    // refusals of a bet below 1 (nothing, or below zero)
};

class BetEntryTest : public test::GameTest, public ::testing::WithParamInterface<BetEntryCase> {};

TEST_P(BetEntryTest, AcceptsFromOneUpToTheTotalScore) {
  const BetEntryCase& c = GetParam();
  GameState game;
  LoadLikeStartUp(game);
  Keys(c.keys);
  EnterBet(game);
  EXPECT_EQ(game.CurrentBet.ToDouble(), c.bet);
  EXPECT_FALSE(platform.KeysPending());
  EXPECT_EQ(platform.Showed("Too much!  Maximum is 1,000!") > 0, c.tooMuch > 0);
  EXPECT_EQ(platform.Showed("The smallest bet is 1 point!") > 0, c.small > 0);
  EXPECT_EQ(std::count(platform.delays.begin(), platform.delays.end(), 2000), c.tooMuch + c.small);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BetEntryTest,
    ::testing::Values(BetEntryCase{"equal_to_total", "1000\r", 1000, 0, 0},
                      BetEntryCase{"one_more_refused", "1001\r999\r", 999, 1, 0},
                      BetEntryCase{"leading_number", "250xyz\r", 250, 0, 0},
                      BetEntryCase{"comma_ends_the_number", "1,000\r", 1, 0, 0},
                      BetEntryCase{"one_is_the_smallest", "1\r", 1, 0, 0},
                      BetEntryCase{"empty_refused", "\r3\r", 3, 0, 1},
                      BetEntryCase{"text_refused", "abc\r3\r", 3, 0, 1},
                      BetEntryCase{"zero_refused", "0\r3\r", 3, 0, 1},
                      BetEntryCase{"negative_refused", "-50\r7\r", 7, 0, 1},
                      BetEntryCase{"at_most_ten_characters", "00000000010\r", 1, 0, 0},
                      BetEntryCase{"beyond_the_format_is_too_much", "9e99\r5\r", 5, 1, 0},
                      BetEntryCase{"beyond_the_format_before_letters", "9e99x\r5\r", 5, 1, 0},
                      BetEntryCase{"beyond_the_format_negative", "-9e99\r5\r", 5, 0, 1},
                      BetEntryCase{"too_small_for_the_format_refused", "1e-9999\r5\r", 5, 0, 1}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(BetEntryTest, PromptShowsTheMaximumWithCommas) {
  GameState game;
  LoadLikeStartUp(game);
  game.CurrentPlayer.TotalScore = Points(1234567);
  Keys("5\r");
  EnterBet(game);
  EXPECT_EQ(platform.Row(16), "   Enter bet, 1,234,567 max : 5");
}

TEST_F(BetEntryTest, PlayPanelFieldsAndAlignment) {
  GameState game;
  LoadLikeStartUp(game);
  game.CurrentPlayer.TotalScore = Points(1234567);
  game.CurrentPlayer.TodayScore = Points(-40);
  game.CurrentPlayer.RollsToday = 3;
  game.CurrentPlayer.RollsAllowed = 1500;
  game.GameSettings.JackpotAmount = Points(123456);
  DrawPlayPanel(game);
  EXPECT_EQ(platform.Row(12), " 1,234,567");
  const std::string row14 = platform.Row(14);
  EXPECT_EQ(row14.substr(0, 17), " Turn 3 of 1,500 ");
  EXPECT_EQ(row14.size(), 78u);  // the jackpot ends at column 78
  EXPECT_EQ(row14.substr(row14.size() - 17), "Jackpot : 123,456");
  const std::string today = "Today's Score : 0";  // below zero shows as 0
  EXPECT_EQ(row14.find(today), static_cast<std::size_t>(39 - today.size() / 2 - 1));
  EXPECT_EQ(platform.Row(3).substr(62), "  Time Left : 60");
}

// The sysop menu: every key writes the settings, limits cut the entry,
// an empty entry changes nothing.
struct SysopCase {
  const char* title;
  std::string keys;  // ending with Q
  std::int32_t level;
  std::int16_t rolls;
  bool bells;
};

class SysopMenuTest : public test::GameTest, public ::testing::WithParamInterface<SysopCase> {};

TEST_P(SysopMenuTest, StoresTheSetting) {
  const SysopCase& c = GetParam();
  StoreSettings([](GameSettings& s) { s.SysopLevel = 20; });
  GameState game;
  LoadLikeStartUp(game);
  Keys(c.keys);
  SysopMenu(game);
  GameSettings s = StoredSettings();
  EXPECT_EQ(s.SysopLevel, c.level);
  EXPECT_EQ(s.RollsPerDay, c.rolls);
  EXPECT_EQ(s.BellsOn, c.bells);
  EXPECT_EQ(game.GameSettings.SysopLevel, c.level);
  EXPECT_FALSE(platform.KeysPending());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SysopMenuTest,
    ::testing::Values(SysopCase{"level_above_limit", "S40000\rQ", 32000, 50, true},
                      SysopCase{"level_at_limit", "s32000\rQ", 32000, 50, true},
                      SysopCase{"rolls_above_limit", "T999\rQ", 20, 500, true},
                      SysopCase{"rolls_leading_number", "T12x\rQ", 20, 12, true},
                      SysopCase{"empty_entries_change_nothing", "S\rT\rQ", 20, 50, true},
                      SysopCase{"text_sets_zero", "Tab\rQ", 20, 0, true},
                      SysopCase{"negative_level_refused", "S-5\rQ", 20, 50, true},
                      SysopCase{"negative_rolls_refused", "T-99\rQ", 20, 50, true},
                      SysopCase{"zero_allowed", "S0\rT0\rQ", 0, 0, true},
                      SysopCase{"bells_off", "BQ", 20, 50, false},
                      SysopCase{"bells_twice", "BB?Q", 20, 50, true}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(SysopMenuTest, EchoesAndPromptsAndEveryChangeWrites) {
  GameState game;
  LoadLikeStartUp(game);
  int writes = 0;
  platform.beforeKey = [&](int) {
    // A write zeroes the reserved byte this dirties.
    auto settings = test::FileBytes("data/Stats.Dat");
    if (settings[0] == 0) ++writes;
    settings[0] = 0x77;
    test::WriteBytes("data/Stats.Dat", settings);
  };
  Keys("BT7\r?Q");
  SysopMenu(game);
  EXPECT_EQ(test::FileBytes("data/Stats.Dat")[0], 0x77);  // Q changes nothing and writes nothing
  EXPECT_EQ(writes, 3);  // the new file, then B and T each wrote before the next key; ? only read
  EXPECT_GE(platform.Showed("Bells Off"), 1);
  EXPECT_GE(platform.Showed("Current Turns amount is 50"), 1);
  EXPECT_GE(platform.Showed("Enter new Turns amount, max. is 500 : "), 1);
  EXPECT_GE(platform.Showed("Turns"), 1);
}

}  // namespace
}  // namespace fm
