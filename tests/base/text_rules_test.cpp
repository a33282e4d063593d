// The small text rules every layer shares: ASCII letter case, hex digits
// and the log's lines.
#include <gtest/gtest.h>

#include <string>

#include "base/ascii.h"
#include "base/hex.h"
#include "base/log_line.h"

namespace fm {
namespace {

// Only a to z change case: CP437's letters (0x80 up) and every other byte
// stay as they are, whatever the process's locale.
TEST(TextRules, LetterCaseIsAsciiOnly) {
  EXPECT_EQ(AsciiLower("Sam SYSOP \x8E\x99 [Z]"), "sam sysop \x8E\x99 [z]");
  EXPECT_EQ(AsciiUpper("sam sysop \x84\x94 {a}"), "SAM SYSOP \x84\x94 {A}");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {Case{"Mary", "mARY", true}, Case{"Mary", "Mary ", false}, Case{"\x84", "\x8E", false},
                        Case{"@", "`", false}, Case{"", "", true}}) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameIgnoringAsciiCase(c.a, c.b), c.same);
  }
  EXPECT_TRUE(EndsWithIgnoringAsciiCase("1a2b3c4d.fmi", ".FMI"));
  EXPECT_FALSE(EndsWithIgnoringAsciiCase("fmi", ".FMI"));
}

TEST(TextRules, HexDigitsBothWays) {
  EXPECT_EQ(HexText(std::string("\x00\x7f\xff\x10", 4)), "007fff10");
  EXPECT_EQ(BytesOfHex("007FfF10"), std::string("\x00\x7f\xff\x10", 4));
  EXPECT_EQ(BytesOfHex(""), std::string());
  for (const char* damaged : {"0", "1z", "-1", " 1", "0x"}) {
    SCOPED_TRACE(damaged);
    EXPECT_FALSE(BytesOfHex(damaged).has_value());
  }
}

TEST(TextRules, ALogLineIsOneStampedLineThatCannotSteerATerminal) {
  EXPECT_EQ(LogStamp(CalendarDate{2027, 1, 3}, TimeOfDay{7, 5, 9, 99}), "2027-01-03 07:05:09 ");
  EXPECT_EQ(LogText("a\tb\a\x1b[2J\r\nnext\r\n"), "a\tb\a\u2190[2J\u266A\u25D9next\n");
  EXPECT_EQ(LogFileText("bell\a\x01\x82"), "bell\u263A\u00E9\n");
}

}  // namespace
}  // namespace fm
