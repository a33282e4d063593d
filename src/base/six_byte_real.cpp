#include "base/six_byte_real.h"

#include <cmath>

#include "base/run_time_error.h"

namespace fm {

namespace {

constexpr int kExponentBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;

}  // namespace

bool SixByteReal::TryFromDouble(double value, SixByteReal& out) {
  if (!std::isfinite(value)) return false;
  SixByteReal result;
  if (value == 0.0) {
    out = result;
    return true;
  }
  const bool negative = std::signbit(value);
  int exponent = 0;
  // value = m * 2^exponent with 0.5 <= m < 1, so the format's mantissa
  // 1 + f/2^39 is 2m and its power of two is exponent - 1.
  const double m = std::frexp(std::fabs(value), &exponent);
  // m * 2^40 is exact; std::round takes a tie away from zero.
  auto scaled = static_cast<std::uint64_t>(std::round(std::ldexp(m, kFractionBits + 1)));
  if (scaled == (std::uint64_t{1} << (kFractionBits + 1))) {
    // Rounded up to 2.0: the carry moves into the exponent.
    scaled >>= 1;
    ++exponent;
  }
  const int biased = exponent - 1 + kExponentBias;
  if (biased > 255) return false;
  if (biased < 1) {
    out = result;  // too small for the format: 0
    return true;
  }
  const std::uint64_t fraction = scaled & kFractionMask;
  result.bytes_[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 4; ++i) result.bytes_[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  result.bytes_[5] = static_cast<std::uint8_t>(((fraction >> 32) & 0x7F) | (negative ? 0x80 : 0));
  out = result;
  return true;
}

SixByteReal SixByteReal::FromDouble(double value) {
  SixByteReal result;
  if (!TryFromDouble(value, result)) RunTimeError(kFloatingPointOverflow);
  return result;
}

double SixByteReal::ToDouble() const {
  if (bytes_[0] == 0) return 0.0;
  std::uint64_t fraction = std::uint64_t{bytes_[5] & 0x7Fu} << 32;
  for (int i = 0; i < 4; ++i) fraction |= std::uint64_t{bytes_[1 + i]} << (8 * i);
  // 40 significant bits: exact in a double.
  const double mantissa = static_cast<double>((std::uint64_t{1} << kFractionBits) | fraction);
  const double magnitude = std::ldexp(mantissa, bytes_[0] - kExponentBias - kFractionBits);
  return (bytes_[5] & 0x80) ? -magnitude : magnitude;
}

}  // namespace fm
