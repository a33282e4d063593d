#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/fake/fake_platform.h"
#include "support/door_test.h"

namespace fm {
namespace {

TEST(TextToReal, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"12.5", 12.5},
      {"100", 100},
      {"100 points", 100},
      {"100abc", 100},
      {"  7", 7},
      {"7  ", 7},
      {"-3", -3},
      {"+3", 3},
      {"1e3", 1000},
      {"1E3", 1000},
      {"2.5e-1", 0.25},
      {"1e+2", 100},
      {"1.2.3", 1.2},
      {"1,000", 1},
      {"5.", 5},
      {".5", 0.5},
      {"5.x", 5},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"1234567890", 1234567890},
      {"1.7e38", 1.7e38},
      // Nothing that reads as a number.
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {".", 0},
      {"+", 0},
      {"-", 0},
      {"e5", 0},
      {"$10", 0},
      {" - 5", 0},
      // An exponent without digits fails at the end of the text, so the
      // second reading meets the same text and gives 0.
      {"1e", 0},
      {"1e+", 0},
      {"1ex", 0},
      // Too large for the format, or for a double: 0, never an end of the
      // program; too small: 0 as well.
      {"1e39", 0},
      {"-1e39", 0},
      {"1e999", 0},
      {"1e999abc", 0},
      {"1e-999", 0},
      {"1e-50", 0},
      {"99999999999999999999999999999999999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(TextToReal(c.text).ToDouble(), SixByteReal::FromDouble(c.value).ToDouble());
  }
}

TEST(TextToReal, TellsANumberTooLargeForTheFormatFromZero) {
  const struct {
    const char* text;
    int overflow;
  } cases[] = {
      {"9e99", 1},  {"  -9e99", -1}, {"1e39", 1},  {"1e38", 0}, {"9e99xyz", 1}, {"1e999", 1},
      {"1e-999", 0}, {"0", 0},       {"abc", 0},   {"", 0},    {"-5", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToRealOverflow(c.text), c.overflow);
    if (c.overflow != 0) {
      EXPECT_EQ(TextToReal(c.text).ToDouble(), 0.0);
    }
  }
}

TEST(TextToReal, LongTextsOfDigitsReadExactly) {
  // 300 digits after the point do not disturb the value.
  EXPECT_EQ(TextToReal("250." + std::string(300, '0')).ToDouble(), 250.0);
  EXPECT_EQ(TextToReal(std::string(200, ' ') + "42").ToDouble(), 42.0);
  EXPECT_EQ(TextToReal("0." + std::string(60, '0') + "1e70").ToDouble(), SixByteReal::FromDouble(1e9).ToDouble());
}

TEST(TextToInteger, ReadsTheIntegerAtTheStart) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"50", 50},
      {"5x", 5},
      {"$1F", 31},
      {"$1f", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"+12", 12},
      {"-12", -12},
      {"  9", 9},
      {"9 ", 9},
      {"12.5", 12},
      {"1e3", 1},
      {"$1G", 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$7FFFFFFF", 2147483647},
      {"abc", 0},
      {"", 0},
      {"$", 0},
      {"$G", 0},
      {"-", 0},
      {"+ 5", 0},
      {"0x1F", 0},
      // Past 32 bits: 0.
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$80000000", 0},
      {"$FFFFFFFF", 0},
      {"99999999999", 0},
      {"99999999999x", 0},
      {"5x99999999999", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(TextToInteger(c.text), c.value);
  }
}

TEST(RealToDigits, GivesTheWholePartInTheBase) {
  struct Case {
    double value;
    int base;
    const char* digits;
  };
  const Case cases[] = {
      {1000, 10, "1000"},
      {1234567, 10, "1234567"},
      {999.9, 10, "999"},
      {0.5, 10, "0"},
      {0.05, 10, "0"},
      {0, 10, "0"},
      {-250, 10, "0"},
      {-0.5, 10, "0"},
      {1, 10, "1"},
      {255, 16, "FF"},
      {48879, 16, "BEEF"},
      {5, 2, "101"},
      {1023.99, 2, "1111111111"},
      {80, 8, "120"},
      {35, 3, "1022"},
      {1e-30, 10, "0"},
      // Big scores keep every digit: 1234567890123 needs 41 bits and is
      // stored as 1234567890124 (a tie, away from zero).
      {1234567890123.0, 10, "1234567890124"},
      {1099511627775.0, 10, "1099511627775"},
      {1e15, 10, "1000000000000000"},
      {std::ldexp(1.0, 126), 10, "85070591730234615865843651857942052864"},
      {std::ldexp(1099511627775.0, 87), 10, "170141183460314489226776631181521715200"},
      {std::ldexp(1099511627775.0, 87), 16, "7FFFFFFFFF8000000000000000000000"},
      {std::ldexp(1.0, 64), 16, "10000000000000000"},
      {std::ldexp(1.0, 63), 16, "8000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SCOPED_TRACE(c.base);
    EXPECT_EQ(RealToDigits(SixByteReal::FromDouble(c.value), c.base), c.digits);
  }
  // A zero exponent is 0 whatever the rest holds.
  EXPECT_EQ(RealToDigits(SixByteReal::FromBytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 10), "0");
}

TEST(RealToDigits, MatchesIntegerTextForEveryInt32Scale) {
  for (std::int64_t v = 1; v <= 2147483647; v = v * 3 + 7) {
    EXPECT_EQ(RealToDigits(SixByteReal::FromDouble(static_cast<double>(v)), 10),
              IntegerText(static_cast<std::int32_t>(v)));
  }
}

TEST(Format, PointsText) {
  struct Case {
    double value;
    const char* game;
    const char* tool;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {999.9, "999", "999"},
      {1000, "1,000", "1,000"},
      {1234567, "1,234,567", "1,234,567"},
      {-250, "0", "-250"},
      {-1234567.5, "0", "-1,234,567"},
      {-0.5, "0", "-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(PointsText(SixByteReal::FromDouble(c.value)), c.game);
    EXPECT_EQ(SignedPointsText(SixByteReal::FromDouble(c.value)), c.tool);
  }
}

TEST(Format, IntegerText) {
  EXPECT_EQ(IntegerText(0), "0");
  EXPECT_EQ(IntegerText(-42), "-42");
  EXPECT_EQ(IntegerText(7), "7");
  EXPECT_EQ(IntegerText(2147483647), "2147483647");
  EXPECT_EQ(IntegerText(-2147483647 - 1), "-2147483648");
}

TEST(Format, GroupThousands) {
  struct Case {
    const char* text;
    const char* grouped;
  };
  const Case cases[] = {
      {"", ""},         {"1", "1"},           {"100", "100"},           {"1000", "1,000"},
      {"1234", "1,234"}, {"12345", "12,345"}, {"123456", "123,456"}, {"1234567", "1,234,567"},
      {"1234567890123", "1,234,567,890,123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GroupThousands(std::string_view(c.text)), c.grouped);
    std::string inPlace = c.text;
    GroupThousands(inPlace);
    EXPECT_EQ(inPlace, c.grouped);
  }
  // The grown text is cut at 255 characters.
  EXPECT_EQ(GroupThousands(std::string_view(std::string(250, '9'))).size(), 255u);
}

TEST(Format, PadLeftGivesWidthPlusOne) {
  EXPECT_EQ(PadLeft("1,000", 16), std::string(12, ' ') + "1,000");
  EXPECT_EQ(PadLeft("1,000", 16).size(), 17u);
  EXPECT_EQ(PadLeft("", 3), "    ");
  EXPECT_EQ(PadLeft("abcd", 4), " abcd");
  EXPECT_EQ(PadLeft("abcde", 4), "abcde");
  EXPECT_EQ(PadLeft(std::string(20, 'x'), 16), std::string(20, 'x'));
  EXPECT_EQ(PadLeft("x", -5), "x");
  EXPECT_EQ(PadLeft("x", 1000), std::string(255, ' '));
  EXPECT_EQ(PadLeft("x", 2147483647).size(), 255u);
}

TEST(Format, CentreText) {
  EXPECT_EQ(CentreText("abc"), std::string(39, ' ') + "abc");
  EXPECT_EQ(CentreText(""), std::string(40, ' '));
  EXPECT_EQ(CentreText("ab"), std::string(39, ' ') + "ab");
  EXPECT_EQ(CentreText(std::string(78, 'x')), " " + std::string(78, 'x'));
  EXPECT_EQ(CentreText(std::string(80, 'x')), std::string(80, 'x'));
  EXPECT_EQ(CentreText(std::string(200, 'x')), std::string(200, 'x'));
}

TEST(Format, TwoDigitsAndUpperText) {
  EXPECT_EQ(TwoDigits("7"), "07");
  EXPECT_EQ(TwoDigits("1995"), "95");
  EXPECT_EQ(TwoDigits("12"), "12");
  EXPECT_EQ(TwoDigits(""), "");
  EXPECT_EQ(UpperText("John Smith"), "JOHN SMITH");
  EXPECT_EQ(UpperText("az{`@[\x82\xE1"), "AZ{`@[\x82\xE1");
}

class DateText : public test::DoorTest {};

TEST_F(DateText, TodayTextAndMonthAbbrev) {
  struct Case {
    CalendarDate date;
    const char* today;
    const char* month;
  };
  const Case cases[] = {
      {{1995, 3, 1}, "03/01/95", "Mar"}, {{2005, 12, 9}, "12/09/05", "Dec"}, {{2000, 1, 31}, "01/31/00", "Jan"},
      {{1999, 2, 28}, "02/28/99", "Feb"}, {{2024, 4, 15}, "04/15/24", "Apr"}, {{2024, 5, 5}, "05/05/24", "May"},
      {{2024, 6, 6}, "06/06/24", "Jun"},  {{2024, 7, 7}, "07/07/24", "Jul"},  {{2024, 8, 8}, "08/08/24", "Aug"},
      {{2024, 9, 9}, "09/09/24", "Sep"},  {{2024, 10, 10}, "10/10/24", "Oct"}, {{2024, 11, 30}, "11/30/24", "Nov"},
  };
  for (const auto& c : cases) {
    platform.date = c.date;
    EXPECT_EQ(TodayText(), c.today);
    EXPECT_EQ(MonthAbbrev(), c.month);
  }
}

}  // namespace
}  // namespace fm
