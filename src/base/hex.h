// Bytes written as hexadecimal digits, two a byte, and read back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fm {

// In lower-case digits.
std::string HexText(std::span<const std::uint8_t> bytes);
std::string HexText(std::string_view bytes);

// The value of a hex digit of either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes the digits write; none for an odd count or a character that is
// not a hex digit.
std::optional<std::string> BytesOfHex(std::string_view hex);

}  // namespace fm
