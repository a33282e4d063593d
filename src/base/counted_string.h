// Texts in records and files are length-prefixed strings with a capacity
// (255 unless stated); in memory they are std::string kept within it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fm {

constexpr std::size_t kTextCapacity = 255;

// The first `capacity` characters of text, as assigning to a counted
// string of that capacity keeps them.
inline std::string Cut(std::string_view text, std::size_t capacity = kTextCapacity) {
  return std::string(text.substr(0, capacity));
}

}  // namespace fm
