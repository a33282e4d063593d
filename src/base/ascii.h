// ASCII letter case, the game's one rule for it: only a to z change; every
// other byte, CP437's letters included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace fm {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace fm
