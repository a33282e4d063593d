/*
 * Builds JSON text by hand: JsonString and JsonNumber turn values into finished JSON, and
 * JsonObject and JsonArray join such pieces with commas. Text that is not UTF-8 and numbers that
 * are not finite are replaced, so neither makes the output invalid.
 */
#include "admin/json.h"

#include <charconv>
#include <cmath>

namespace fm::admin {
namespace {

// The length of the UTF-8 sequence at `at`, 0 when it is not one.
std::size_t Utf8Length(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  std::size_t length = 0;
  char32_t c = 0;
  if (b < 0x80) return 1;
  // Starting at 0xC2 leaves out 0xC0 and 0xC1, which could only begin overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    c = b & 0x07;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // Longer forms can be overlong too: E0 80 80 decodes to 0 and is refused, as are surrogates and
  // values above 0x10FFFF.
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = Utf8Length(utf8, i);
    if (length == 0) {
      // Skips one byte only and looks again at the next: E2 82 41 gives two U+FFFD and then A.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(utf8.substr(i, length));
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += static_cast<char>(b);
    }
    i += length;
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return "0";
  char buffer[32];
  // A whole number stays one (10000000000000, not 1e+13).
  if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    if (error == std::errc{}) return std::string(buffer, end);
  }
  // Gets fractions and whole numbers from 2^53 up, in the shortest form that reads back as the
  // same double.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) return "null";
  return std::string(buffer, end);
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
  // An empty body means no member yet, so no comma. `json` goes in unchanged and must be finished
  // JSON; only the key is escaped.
  if (!body_.empty()) body_ += ",";
  body_ += JsonString(key);
  body_ += ":";
  body_ += json;
  return *this;
}

JsonArray& JsonArray::Add(std::string_view json) {
  if (!body_.empty()) body_ += ",";
  body_ += json;
  return *this;
}

}  // namespace fm::admin
