// Number and date formatting: pure functions over texts and numbers; the
// two date functions read the clock's date (base/clock.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/six_byte_real.h"

namespace fm {

// The months as MonthAbbrev names them, January first.
inline constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string IntegerText(std::int32_t value);
std::string RealToDigits(SixByteReal value, int base);
SixByteReal TextToReal(std::string_view text);
// A number TextToReal reads as 0 because it is too large for the 6-byte
// real: 1 when it is positive, -1 when negative; otherwise 0.
int TextToRealOverflow(std::string_view text);
std::int32_t TextToInteger(std::string_view text);
std::string PadLeft(std::string_view text, int width);
void GroupThousands(std::string& text);
std::string GroupThousands(std::string_view text);  // the same, as a value
// Points as the game shows them: the whole part in groups of three; the
// game's digits know no sign, so a value below 0 shows as 0.
std::string PointsText(SixByteReal value);
// Points as the sysop's tool shows them: as PointsText, with a minus sign
// before a value below 0.
std::string SignedPointsText(SixByteReal value);
std::string UpperText(std::string_view text);
std::string CentreText(std::string_view text);
std::string TwoDigits(std::string_view text);
std::string TodayText();
std::string MonthAbbrev();

}  // namespace fm
