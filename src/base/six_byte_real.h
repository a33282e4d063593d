// The 6-byte real of scores, bets and the jackpot: byte 0 the exponent
// biased by 129 (0 means zero), bytes 1-5 a 39-bit fraction little-endian
// with the sign in bit 7 of byte 5. Arithmetic is done in double and the
// result rounded to the format when stored.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace fm {

class SixByteReal {
 public:
  SixByteReal() = default;
  // Rounds to the nearest 39-bit fraction, ties away from zero; too small
  // gives 0, too large is a run-time error (floating-point overflow).
  static SixByteReal FromDouble(double value);
  // As FromDouble, but false (and `out` untouched) where FromDouble would
  // end the program: too large, infinite or not a number.
  static bool TryFromDouble(double value, SixByteReal& out);
  static SixByteReal FromBytes(const std::array<std::uint8_t, 6>& bytes) {
    SixByteReal result;
    result.bytes_ = bytes;
    return result;
  }
  double ToDouble() const;
  // A whole number that orders as the values do (every zero gives 0), for
  // comparing many values without converting them: the mantissa lies in
  // [1, 2), so exponent then fraction order the magnitudes. Also straight
  // from stored bytes.
  std::int64_t OrderKey() const { return OrderKeyOf(bytes_); }
  static std::int64_t OrderKeyOf(std::span<const std::uint8_t, 6> b) {
    if (b[0] == 0) return 0;
    const std::uint64_t fraction = std::uint64_t{b[1]} | std::uint64_t{b[2]} << 8 | std::uint64_t{b[3]} << 16 |
                                   std::uint64_t{b[4]} << 24 | std::uint64_t{b[5] & 0x7Fu} << 32;
    const auto magnitude = static_cast<std::int64_t>(std::uint64_t{b[0]} << 39 | fraction);
    return (b[5] & 0x80) ? -magnitude : magnitude;
  }
  // The exponent byte of a value above zero, from its order key.
  static std::uint8_t ExponentOfOrderKey(std::int64_t key) { return static_cast<std::uint8_t>(key >> 39); }
  const std::array<std::uint8_t, 6>& bytes() const { return bytes_; }

  friend SixByteReal operator+(SixByteReal a, SixByteReal b) { return FromDouble(a.ToDouble() + b.ToDouble()); }
  friend SixByteReal operator-(SixByteReal a, SixByteReal b) { return FromDouble(a.ToDouble() - b.ToDouble()); }
  friend SixByteReal operator*(SixByteReal a, SixByteReal b) { return FromDouble(a.ToDouble() * b.ToDouble()); }
  friend bool operator<(SixByteReal a, SixByteReal b) { return a.ToDouble() < b.ToDouble(); }
  friend bool operator<=(SixByteReal a, SixByteReal b) { return a.ToDouble() <= b.ToDouble(); }
  friend bool operator>(SixByteReal a, SixByteReal b) { return a.ToDouble() > b.ToDouble(); }
  friend bool operator>=(SixByteReal a, SixByteReal b) { return a.ToDouble() >= b.ToDouble(); }
  // Equal values; every zero is equal whatever its other bytes hold.
  friend bool operator==(SixByteReal a, SixByteReal b) { return a.ToDouble() == b.ToDouble(); }

 private:
  std::array<std::uint8_t, 6> bytes_{};
};

}  // namespace fm
