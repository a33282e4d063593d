#include "base/six_byte_real.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "door/door.h"

namespace fm {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

std::string Hex(const Bytes& b) {
  std::string s;
  char part[4];
  for (auto x : b) {
    std::snprintf(part, sizeof part, "%02X ", x);
    s += part;
  }
  s.pop_back();
  return s;
}

struct Encoding {
  double value;
  Bytes bytes;
  const char* why;
};

// Values and the exact bytes they are stored as.
const Encoding kEncodings[] = {
    {1.0, {0x81, 0, 0, 0, 0, 0x00}, "one"},
    {1000.0, {0x8A, 0, 0, 0, 0, 0x7A}, "thousand"},
    {10000.0, {0x8E, 0, 0, 0, 0x40, 0x1C}, "ten thousand"},
    {-1.0, {0x81, 0, 0, 0, 0, 0x80}, "sign in bit 7 of byte 5"},
    {0.5, {0x80, 0, 0, 0, 0, 0x00}, "below one"},
    {0.0, {0, 0, 0, 0, 0, 0}, "zero"},
    {-0.0, {0, 0, 0, 0, 0, 0}, "negative zero stores as plain zero"},
    {1099511627775.0, {0xA8, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "2^40-1: all 40 significant bits"},
    // Ties away from zero: 2^40+1 lies halfway between 2^40 and 2^40+2.
    {1099511627777.0, {0xA9, 0x01, 0, 0, 0, 0x00}, "tie rounds up, not to even"},
    {-1099511627777.0, {0xA9, 0x01, 0, 0, 0, 0x80}, "negative tie rounds away from zero"},
    {1099511627781.0, {0xA9, 0x03, 0, 0, 0, 0x00}, "2^40+5 tie goes to 2^40+6"},
    {1099511627778.9, {0xA9, 0x01, 0, 0, 0, 0x00}, "below the tie rounds down"},
    // Carry: rounding the fraction up to 2.0 moves into the exponent.
    {2199023255551.0, {0xAA, 0, 0, 0, 0, 0x00}, "2^41-1 rounds to 2^41"},
    {2.0 - std::ldexp(1.0, -41), {0x82, 0, 0, 0, 0, 0x00}, "just below 2 rounds to 2"},
    {-(2.0 - std::ldexp(1.0, -41)), {0x82, 0, 0, 0, 0, 0x80}, "negative carry"},
    // The bottom of the range.
    {std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0x00}, "smallest value"},
    {std::ldexp(1.0 - std::ldexp(1.0, -45), -128), {0x01, 0, 0, 0, 0, 0x00}, "rounds up into the range"},
    {std::ldexp(1.9, -129), {0, 0, 0, 0, 0, 0}, "too small becomes 0"},
    {-1e-300, {0, 0, 0, 0, 0, 0}, "tiny negative becomes plain 0"},
    {5e-324, {0, 0, 0, 0, 0, 0}, "denormal double becomes 0"},
    // The top of the range.
    {std::ldexp(1099511627775.0, 87), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "largest value"},
};

TEST(SixByteReal, EncodesValuesBitExactly) {
  for (const auto& c : kEncodings) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Hex(SixByteReal::FromDouble(c.value).bytes()), Hex(c.bytes));
  }
}

TEST(SixByteReal, DecodesAndRoundTripsStoredBytes) {
  for (const auto& c : kEncodings) {
    SCOPED_TRACE(c.why);
    const SixByteReal stored = SixByteReal::FromBytes(c.bytes);
    // Decoding is exact, and encoding what was decoded gives the same bytes.
    EXPECT_EQ(Hex(SixByteReal::FromDouble(stored.ToDouble()).bytes()), Hex(c.bytes));
  }
  const Bytes patterns[] = {{0x01, 0x12, 0x34, 0x56, 0x78, 0x9A},
                            {0x9C, 0xFF, 0x00, 0xFF, 0x00, 0x55},
                            {0xFE, 0x01, 0x02, 0x03, 0x04, 0xFF},
                            {0x81, 0xAA, 0xAA, 0xAA, 0xAA, 0x2A}};
  for (const auto& b : patterns) {
    EXPECT_EQ(Hex(SixByteReal::FromDouble(SixByteReal::FromBytes(b).ToDouble()).bytes()), Hex(b));
  }
}

TEST(SixByteReal, ZeroExponentMeansZeroWhateverTheOtherBytes) {
  const SixByteReal junk = SixByteReal::FromBytes({0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF});
  EXPECT_EQ(junk.ToDouble(), 0.0);
  EXPECT_FALSE(std::signbit(junk.ToDouble()));
  EXPECT_TRUE(junk == SixByteReal{});
  EXPECT_TRUE(junk == SixByteReal::FromDouble(0.0));
}

// Every pair compares by OrderKey as by value: known encodings, zeros with
// junk bytes, negative zero and random bytes of every exponent and sign.
TEST(SixByteReal, OrderKeyOrdersAsTheValues) {
  std::vector<SixByteReal> values;
  for (const auto& c : kEncodings) values.push_back(SixByteReal::FromBytes(c.bytes));
  values.push_back(SixByteReal::FromBytes({0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF}));
  values.push_back(SixByteReal::FromBytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x80}));
  std::mt19937 random(14);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 400; ++i) {
    Bytes b{};
    for (auto& x : b) x = static_cast<std::uint8_t>(byte(random));
    if (i % 4 == 0) b[0] = 0x8A;  // many values of one exponent, differing in the fraction
    values.push_back(SixByteReal::FromBytes(b));
  }
  for (const SixByteReal& a : values) {
    if (a.ToDouble() == 0) {
      EXPECT_EQ(a.OrderKey(), 0) << Hex(a.bytes());
    }
    for (const SixByteReal& b : values) {
      ASSERT_EQ(a.OrderKey() < b.OrderKey(), a.ToDouble() < b.ToDouble()) << Hex(a.bytes()) << " / " << Hex(b.bytes());
      ASSERT_EQ(a.OrderKey() == b.OrderKey(), a.ToDouble() == b.ToDouble()) << Hex(a.bytes()) << " / " << Hex(b.bytes());
    }
  }
}

TEST(SixByteReal, RoundsToNearestFortyBitMantissa) {
  const double values[] = {0.1, 1.0 / 3.0, 123456.789, -98765.4321, 1.7e38, 3e-38, 2.5e-5};
  for (double v : values) {
    SCOPED_TRACE(v);
    const double stored = SixByteReal::FromDouble(v).ToDouble();
    EXPECT_LE(std::fabs(stored - v), std::fabs(v) * std::ldexp(1.0, -40));
  }
  // Scores in whole points survive unchanged up to 2^40.
  for (double v : {1.0, 250.0, 1000000.0, 987654321.0, 1099511627775.0}) {
    EXPECT_EQ(SixByteReal::FromDouble(v).ToDouble(), v);
  }
}

TEST(SixByteReal, ArithmeticRoundsItsResult) {
  const SixByteReal a = SixByteReal::FromDouble(1099511627775.0);
  const SixByteReal one = SixByteReal::FromDouble(1.0);
  EXPECT_EQ((a + one).ToDouble(), 1099511627776.0);
  EXPECT_EQ((a + one + one).ToDouble(), 1099511627778.0);  // 2^40+1 is a tie, away from zero
  EXPECT_TRUE(one < a);
  EXPECT_TRUE((a - a) == SixByteReal{});
}

TEST(SixByteReal, OverflowEndsWithRunTimeError205) {
  const double tooLarge[] = {
      std::ldexp(1.0, 127),                                // exponent byte would be 256
      std::ldexp(2.0 - std::ldexp(1.0, -42), 126),         // rounds up past the largest value
      -1e39,
      1e300,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (double v : tooLarge) {
    SCOPED_TRACE(v);
    try {
      SixByteReal::FromDouble(v);
      ADD_FAILURE() << "no run-time error";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 205);
      EXPECT_TRUE(end.runTimeError);
    }
    SixByteReal untouched = SixByteReal::FromDouble(7.0);
    EXPECT_FALSE(SixByteReal::TryFromDouble(v, untouched));
    EXPECT_EQ(untouched.ToDouble(), 7.0);
  }
  try {
    (SixByteReal::FromDouble(1.5e38) + SixByteReal::FromDouble(1.5e38)).ToDouble();
    ADD_FAILURE() << "sum past the range did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 205);
  }
}

}  // namespace
}  // namespace fm
