#include "base/clock.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

TEST(ClockTest, LocalTimeInTheClocksUnits) {
  const struct {
    int hour, minute, second;
    long nanoseconds;
    TimeOfDay expected;
  } cases[] = {
      {0, 0, 0, 0, {0, 0, 0, 0}},
      {13, 5, 7, 999999999, {13, 5, 7, 99}},
      {23, 59, 59, 10000000, {23, 59, 59, 1}},
      {23, 59, 60, 500000000, {23, 59, 59, 50}},  // a leap second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour * 10000 + c.minute * 100 + c.second);
    std::tm local{};
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    const TimeOfDay t = TimeOfDayFrom(local, c.nanoseconds);
    EXPECT_EQ(t.hours, c.expected.hours);
    EXPECT_EQ(t.minutes, c.expected.minutes);
    EXPECT_EQ(t.seconds, c.expected.seconds);
    EXPECT_EQ(t.hundredths, c.expected.hundredths);
  }
}

TEST(ClockTest, LocalDateFromTheLibrarysCounts) {
  std::tm local{};
  local.tm_year = 126;  // years since 1900
  local.tm_mon = 0;     // January
  local.tm_mday = 31;
  const CalendarDate d = CalendarDateFrom(local);
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 31);
}

}  // namespace
}  // namespace fm
