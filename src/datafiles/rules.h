// The game's rules, stated once: the values a new player, a new day, a new
// board and a new month start from, the settings' ranges, the data
// version, the names of empty slots, the month rule and whether a caller
// may roll. Read by the door (game/), the sysop's tool and the data checks.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/format.h"
#include "base/six_byte_real.h"
#include "datafiles/records.h"

namespace fm {

// A new player's points, and a player's on a new day when fewer than
// kLowestPlayableScore are left.
constexpr double kStartingScore = 1000;
// Fewer points than this: out of points, no turn.
constexpr double kLowestPlayableScore = 1;
// The largest amount (a score, the jackpot, either way from 0) a board can
// reach: far beyond what play makes of bets of ten digits at most in a
// month or in years, and still exact in a 64-bit integer. A stored amount
// beyond it is damage (a byte of its exponent changed), which the door
// refuses and `check` reports.
constexpr double kLargestAmount = 1e18;
// An amount the game can count with and reach: the format's top exponent
// (255) overflows at the first sum.
inline bool ReachableAmount(SixByteReal value) {
  const double v = value.ToDouble();
  return value.bytes()[0] != 0xFF && v <= kLargestAmount && v >= -kLargestAmount;
}

// The smallest bet: a bet of nothing would risk nothing and still roll for
// the jackpot.
constexpr double kSmallestBet = 1;
// The minutes of play a player gets each day.
constexpr std::int16_t kDailyMinutes = 30;
// What the jackpot holds on a new board and after it is won.
constexpr double kJackpotSeed = 10000;
// Paid to the day's high holder at the first start on a later day.
constexpr double kDailyChampionBonus = 5000;
// The rolls a day of a new board.
constexpr std::int16_t kNewBoardRollsPerDay = 50;
// The data version this program writes (and raises an older one to).
constexpr std::int16_t kDataVersion = 10;

// The range of the two numbers the sysop sets, in the sysop menu and with
// the sysop's tool: below 0 would stop every game or make everyone the sysop.
struct SettingRange {
  std::int32_t low, high;
  std::int32_t Clamp(std::int32_t value) const { return value < low ? low : value > high ? high : value; }
  bool Holds(std::int32_t value) const { return value >= low && value <= high; }
};
constexpr SettingRange kSysopLevels{0, 32000};
constexpr SettingRange kRollsPerDay{0, 500};

// The name in an empty place of the high scores, of the day's high and of
// the spare holders; the hall of fame's empty months have their own
// spelling. A player who never played has this for a date.
constexpr std::string_view kNoHolderName = "No-One";
constexpr std::string_view kNoChampionName = "No-one";
constexpr std::string_view kNeverPlayed = "Never";

// The month rule: a stored month is one of "Jan" to "Dec", letter case
// aside. 0 for January to 11 for December; -1 for a text that names no
// month.
inline int MonthIndex(std::string_view month) {
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    if (UpperText(month) == UpperText(kMonthNames[m])) return static_cast<int>(m);
  }
  return -1;
}
inline bool IsMonthName(std::string_view month) { return MonthIndex(month) >= 0; }
// Two month names name the same month.
inline bool SameMonth(std::string_view a, std::string_view b) { return UpperText(a) == UpperText(b); }

// Whether the caller may roll, at the start of the call and before each
// turn: fewer rolls today than the sysop's rolls a day now (not the
// caller's RollsAllowed, which a lowered setting does not lower).
inline bool MayRoll(const PlayerRecord& player, const GameSettings& settings) {
  return player.RollsToday < settings.RollsPerDay;
}
// Whether the caller has points enough to bet.
inline bool HasPointsToPlay(const PlayerRecord& player) {
  return player.TotalScore >= SixByteReal::FromDouble(kLowestPlayableScore);
}

}  // namespace fm
