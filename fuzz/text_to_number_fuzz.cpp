// Typed bets and sysop numbers: any text reads as some number or 0, never
// ends the program, and a number that is read back from its own digits
// gives the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const fm::SixByteReal real = fm::TextToReal(text);
  const double value = real.ToDouble();
  // A number beyond the format reads as 0, and only such a number is told.
  const int overflow = fm::TextToRealOverflow(text);
  if (overflow < -1 || overflow > 1 || (overflow != 0 && value != 0)) std::abort();
  // Whole-part digits of a positive value read back as the same whole part.
  const std::string digits = fm::RealToDigits(real, 10);
  const double whole = fm::TextToReal(digits).ToDouble();
  if (value >= 1.0 && whole != std::trunc(value)) std::abort();
  if (value < 1.0 && digits != "0") std::abort();
  std::string grouped = digits;
  fm::GroupThousands(grouped);
  if (fm::PadLeft(grouped, 16).size() < 17) std::abort();
  for (int base = 2; base <= 16; ++base) {
    if (fm::RealToDigits(real, base).empty()) std::abort();
  }

  const std::int32_t integer = fm::TextToInteger(text);
  if (fm::TextToInteger(fm::IntegerText(integer)) != integer) std::abort();
  return 0;
}
