#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace fm {
namespace {

TEST(Cp437, GlyphTableRows) {
  const struct {
    int byte;
    char32_t unicode;
  } rows[] = {
      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {'A', U'A'},       {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& row : rows) EXPECT_EQ(kCp437Unicode[row.byte], row.unicode) << std::hex << row.byte;
}

TEST(Cp437, EveryGlyphIsDistinctAndMapsBack) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_TRUE(seen.insert(kCp437Unicode[byte]).second) << std::hex << byte;
    if (byte >= 0x20) {
      EXPECT_EQ(UnicodeToCp437(kCp437Unicode[byte]), byte) << std::hex << byte;
    }
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
}

TEST(Cp437, Utf8Conversions) {
  // Text keeps control bytes for the terminal; glyphs show them.
  EXPECT_EQ(Cp437TextToUtf8("\x07\x07\xFE ERROR\x1b[0m"), "\x07\x07\xE2\x96\xA0 ERROR\x1b[0m");
  EXPECT_EQ(Cp437GlyphsToUtf8("\x18\x19"), "\xE2\x86\x91\xE2\x86\x93");
  EXPECT_EQ(Cp437TextToUtf8("\x82"), "\xC3\xA9");
  std::string four;
  AppendUtf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace fm
