#include "base/six_byte_real.h"

#include <bit>

#include "base/run_time_error.h"

namespace fm {

namespace {

constexpr int kExponentBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr int kDoubleFractionBits = 52;
constexpr std::uint64_t kDoubleFractionMask = (std::uint64_t{1} << kDoubleFractionBits) - 1;
constexpr int kDoubleExponentBias = 1023;

}  // namespace

// The conversions work on the double's bits: exact, and without the math
// library.
bool SixByteReal::TryFromDouble(double value, SixByteReal& out) {
  SixByteReal result;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int storedExponent = static_cast<int>((bits >> kDoubleFractionBits) & 0x7FF);
  if (storedExponent == 0x7FF) return false;  // infinite or not a number
  // 0 and the doubles below 2^-1022 are far below the format's smallest.
  if (storedExponent == 0) {
    out = result;
    return true;
  }
  // value = (2^52 + f) * 2^(e - 52); the format keeps 40 significant bits,
  // the lower 13 rounded off with a tie away from zero.
  const std::uint64_t significand = (std::uint64_t{1} << kDoubleFractionBits) | (bits & kDoubleFractionMask);
  constexpr int kDropped = kDoubleFractionBits - kFractionBits;
  std::uint64_t kept = (significand + (std::uint64_t{1} << (kDropped - 1))) >> kDropped;
  int biased = storedExponent - kDoubleExponentBias + kExponentBias;
  if (kept == (std::uint64_t{1} << (kFractionBits + 1))) {
    // Rounded up to 2.0: the carry moves into the exponent.
    kept >>= 1;
    ++biased;
  }
  if (biased > 255) return false;
  if (biased < 1) {
    out = result;  // too small for the format: 0
    return true;
  }
  const std::uint64_t fraction = kept & kFractionMask;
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
  // (1 + f/2^39) * 2^(b - 129): always a normal double, exactly.
  const std::uint64_t sign = std::uint64_t{bytes_[5] & 0x80u} << 56;
  const auto storedExponent = static_cast<std::uint64_t>(bytes_[0] - kExponentBias + kDoubleExponentBias);
  return std::bit_cast<double>(sign | storedExponent << kDoubleFractionBits |
                               fraction << (kDoubleFractionBits - kFractionBits));
}

}  // namespace fm
