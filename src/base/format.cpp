#include "base/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/counted_string.h"
#include "base/hex.h"

namespace fm {

namespace {

constexpr std::string_view kDigitChars = "0123456789ABCDEF";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One reading of a number from the start of a text. Syntax: the reading
// stopped at `failAt`, the first character (or the end) that cannot belong
// to the number. Overflow: well formed, but too large for the type.
enum class Reading { Ok, Syntax, Overflow };

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

Reading ReadReal(std::string_view text, SixByteReal& value, std::size_t& failAt) {
  std::size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t wholeStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const std::string_view whole = text.substr(wholeStart, i - wholeStart);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fractionStart = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fraction = text.substr(fractionStart, i - fractionStart);
  }
  if (whole.empty() && fraction.empty()) {
    failAt = i;
    return Reading::Syntax;
  }
  std::string_view exponentSign;
  std::string_view exponent;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponentSign = text.substr(i++, 1);
    const std::size_t exponentStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    exponent = text.substr(exponentStart, i - exponentStart);
    if (exponent.empty()) {
      failAt = i;
      return Reading::Syntax;
    }
  }
  if (i != text.size()) {
    failAt = i;
    return Reading::Syntax;
  }

  // from_chars is exact and ignores the locale; it is given one plain form.
  std::string plain;
  plain.reserve(text.size() + 4);
  if (negative) plain += '-';
  plain += whole.empty() ? std::string_view("0") : whole;
  plain += '.';
  plain += fraction.empty() ? std::string_view("0") : fraction;
  if (!exponent.empty()) {
    plain += 'e';
    plain += exponentSign;
    plain += exponent;
  }
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Beyond a double's range: too large, or so small that it is 0 anyway.
    value = SixByteReal{};
    return exponentSign == "-" ? Reading::Ok : Reading::Overflow;
  }
  if (error != std::errc{}) {
    failAt = 0;
    return Reading::Syntax;
  }
  if (!SixByteReal::TryFromDouble(parsed, value)) return Reading::Overflow;
  return Reading::Ok;
}

Reading ReadInteger(std::string_view text, std::int32_t& value, std::size_t& failAt) {
  std::size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  const int base = hex ? 16 : 10;
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  bool overflow = false;
  for (; i < text.size(); ++i, ++digits) {
    const int d = hex ? HexDigitValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    if (!overflow) {
      magnitude = magnitude * base + d;
      if (magnitude > limit) overflow = true;
    }
  }
  if (digits == 0 || i != text.size()) {
    failAt = i;
    return Reading::Syntax;
  }
  if (overflow) return Reading::Overflow;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return Reading::Ok;
}

// The rule shared by both readers: a text that does not read as a whole is
// cut before the character where the reading failed and read once more;
// when that fails too, or the number is too large, the result is 0.
template <typename T, typename Reader>
T ReadNumber(std::string_view text, Reader reader) {
  T value{};
  std::size_t failAt = 0;
  switch (reader(text, value, failAt)) {
    case Reading::Ok:
      return value;
    case Reading::Overflow:
      return T{};
    case Reading::Syntax:
      break;
  }
  if (reader(text.substr(0, failAt), value, failAt) == Reading::Ok) return value;
  return T{};
}

// The reading ReadNumber settles on: the whole text, or the part before
// where the first reading failed.
Reading FinalRealReading(std::string_view text) {
  SixByteReal value;
  std::size_t failAt = 0;
  const Reading first = ReadReal(text, value, failAt);
  if (first != Reading::Syntax) return first;
  return ReadReal(text.substr(0, failAt), value, failAt);
}

}  // namespace

int TextToRealOverflow(std::string_view text) {
  if (FinalRealReading(text) != Reading::Overflow) return 0;
  const std::size_t start = SkipBlanks(text);
  return start < text.size() && text[start] == '-' ? -1 : 1;
}

std::string IntegerText(std::int32_t value) { return std::to_string(value); }

std::string RealToDigits(SixByteReal value, int base) {
  const auto& b = value.bytes();
  if (base < 2 || base > 16 || b[0] == 0 || (b[5] & 0x80) != 0) return "0";
  // The value is exactly (2^39 + f) * 2^shift; its whole part fits in 128
  // bits (the largest is below 2^127), kept as four 32-bit limbs so that
  // every digit of a big score is exact.
  std::uint64_t mantissa = std::uint64_t{1} << 39;
  mantissa |= std::uint64_t{b[5] & 0x7Fu} << 32;
  for (int i = 0; i < 4; ++i) mantissa |= std::uint64_t{b[1 + i]} << (8 * i);
  const int shift = b[0] - 129 - 39;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  if (shift < 0) {
    low = -shift >= 64 ? 0 : mantissa >> -shift;
  } else if (shift < 64) {
    low = mantissa << shift;
    high = shift == 0 ? 0 : mantissa >> (64 - shift);
  } else {
    high = mantissa << (shift - 64);
  }
  std::array<std::uint32_t, 4> limbs{static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
                                     static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
  auto isZero = [&limbs] { return limbs[0] == 0 && limbs[1] == 0 && limbs[2] == 0 && limbs[3] == 0; };
  if (isZero()) return "0";
  std::string digits;
  while (!isZero()) {
    std::uint64_t remainder = 0;
    for (int i = 3; i >= 0; --i) {
      const std::uint64_t current = (remainder << 32) | limbs[static_cast<std::size_t>(i)];
      limbs[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(current / static_cast<unsigned>(base));
      remainder = current % static_cast<unsigned>(base);
    }
    digits.insert(digits.begin(), kDigitChars[remainder]);
  }
  return digits;
}

SixByteReal TextToReal(std::string_view text) { return ReadNumber<SixByteReal>(text, ReadReal); }

std::int32_t TextToInteger(std::string_view text) { return ReadNumber<std::int32_t>(text, ReadInteger); }

std::string PadLeft(std::string_view text, int width) {
  if (static_cast<long>(text.size()) > width) return Cut(text);
  // More than 255 blanks would all be cut off again.
  const std::size_t blanks = static_cast<std::size_t>(width) - text.size() + 1;
  std::string result(std::min(blanks, kTextCapacity), ' ');
  result += text;
  return Cut(result);
}

void GroupThousands(std::string& text) {
  for (long i = static_cast<long>(text.size()) - 2; i > 1; i -= 3) {
    text.insert(static_cast<std::size_t>(i - 1), 1, ',');
  }
  if (text.size() > kTextCapacity) text.resize(kTextCapacity);
}

std::string GroupThousands(std::string_view text) {
  std::string result(text);
  GroupThousands(result);
  return result;
}

std::string PointsText(SixByteReal value) { return GroupThousands(RealToDigits(value, 10)); }

std::string SignedPointsText(SixByteReal value) {
  if (value.ToDouble() < 0) return "-" + PointsText(SixByteReal::FromDouble(-value.ToDouble()));
  return PointsText(value);
}

std::string UpperText(std::string_view text) { return AsciiUpper(Cut(text)); }

std::string CentreText(std::string_view text) {
  const long n = 40 - static_cast<long>(text.size()) / 2;
  if (n < 1) return Cut(text);
  return Cut(std::string(static_cast<std::size_t>(n), ' ') + std::string(text));
}

std::string TwoDigits(std::string_view text) {
  if (text.size() > 2) return std::string(text.substr(text.size() - 2));
  if (text.size() == 1) return "0" + std::string(text);
  return std::string(text);
}

std::string TodayText() {
  const CalendarDate today = TheClock().Today();
  return TwoDigits(IntegerText(today.month)) + "/" + TwoDigits(IntegerText(today.day)) + "/" +
         TwoDigits(IntegerText(today.year));
}

std::string MonthAbbrev() {
  const std::int32_t month = TextToInteger(TodayText().substr(0, 2));
  if (month < 1 || month > 12) return "???";
  return std::string(kMonthNames[static_cast<std::size_t>(month - 1)]);
}

}  // namespace fm
