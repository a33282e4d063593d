// The PC's sixteen text colours. A background takes the first eight; 8 to
// 15 there give the same background with the foreground blinking.
#pragma once

#include <cstdint>

namespace fm {

enum PcColour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// A background with the foreground blinking.
constexpr int Blinking(PcColour background) { return background + 8; }

}  // namespace fm
