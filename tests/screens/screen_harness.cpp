#include "screen_harness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "base/cp437.h"
#include "support/pty_session.h"

namespace fm::test {

void CapturePlatform::WaitForInput(int timeoutMilliseconds, WakeFor wake) {
  Flush();
  if (snapshots.empty() || snapshots.back().callerBytes.size() != line.sent.size()) snapshots.push_back(Take());
  FakePlatform::WaitForInput(timeoutMilliseconds, wake);
}

Snapshot CapturePlatform::Take() {
  Flush();
  Snapshot s;
  s.cells = Screen().cells();
  s.callerBytes = line.sent;
  s.cursorX = Screen().WhereX();
  s.cursorY = Screen().WhereY();
  return s;
}

void ScreenTest::SetUp() {
  DoorTestOn::SetUp();
  Session().info.AnsiGraphics = true;
  Session().info.BaudRate = 38400;
  platform.ConnectLine();
  ComOpen(1);
  StartDoorClock();
}

std::vector<Snapshot> ScreenTest::Run(const std::function<void()>& draw, int keys) {
  for (int i = 0; i < keys; ++i) platform.PressKeys("x", 1000);
  platform.snapshots.clear();
  draw();
  std::vector<Snapshot> result = platform.snapshots;
  result.push_back(platform.Take());
  EXPECT_FALSE(platform.KeysPending()) << "the screen read fewer keys than it was given";
  return result;
}

namespace {

std::string Glyph(std::uint8_t c) {
  std::string out;
  AppendUtf8(out, kCp437Unicode[c]);
  return out;
}

const char kHex[] = "0123456789ABCDEF";

std::string GoldenPath(const std::string& name) {
  return std::string(FM_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
}

// The bytes as a CP437 BBS terminal takes them: the few control codes
// that act, every other byte as its glyph.
std::string TerminalText(std::string_view bytes, bool arrowsAsGlyphs) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char ch = bytes[i];
    auto c = static_cast<std::uint8_t>(ch);
    bool control = c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27;
    if (c == 0) continue;
    if (control || (c < 0x20 && !arrowsAsGlyphs))
      out += ch;
    else if (c >= 0x20 && c < 0x7F)
      out += ch;
    else
      AppendUtf8(out, kCp437Unicode[c]);
  }
  return out;
}

}  // namespace

std::string GoldenText(const Snapshot& snapshot) {
  std::ostringstream out;
  auto grid = [&](const char* title, auto cellText) {
    out << title << "\n";
    for (int row = 1; row <= 23; ++row) {
      char number[8];
      std::snprintf(number, sizeof number, "%02d |", row);
      out << number;
      for (int column = 1; column <= kScreenColumns; ++column) out << cellText(snapshot.At(column, row));
      out << "|\n";
    }
  };
  grid("characters", [](Cell c) { return Glyph(c.character); });
  grid("foreground", [](Cell c) { return std::string(1, kHex[c.attr & 0x0F]); });
  grid("background (8 and up: blinking)", [](Cell c) { return std::string(1, kHex[c.attr >> 4]); });
  out << "cursor " << snapshot.cursorX << "," << snapshot.cursorY << "\n";
  return out.str();
}

void ExpectGolden(const Snapshot& snapshot, const std::string& name) {
  std::string actual = "screen " + name + "\n" + GoldenText(snapshot);
  const char* update = std::getenv("FM_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(GoldenPath(name), std::ios::binary) << actual;
    return;
  }
  std::ifstream in(GoldenPath(name), std::ios::binary);
  ASSERT_TRUE(in.good()) << "no golden picture " << GoldenPath(name) << "; FM_UPDATE_GOLDEN=1 writes it";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "screen " << name << " differs from its golden picture";
}

void ExpectTerminalShowsSame(const Snapshot& snapshot, bool arrowsAsGlyphs) {
  VtermScreen terminal(25, 80);
  terminal.Feed(TerminalText(snapshot.callerBytes, arrowsAsGlyphs));
  int mismatches = 0;
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      Cell local = snapshot.At(column, row);
      ScreenCell remote = terminal.CellAt(column, row);
      char32_t want = kCp437Unicode[local.character];
      int wantAttr = local.attr;
      // Those cells stay as they were on such a terminal.
      if (!arrowsAsGlyphs && (local.character == 0x18 || local.character == 0x19)) continue;
      bool same = remote.character == want && SeenPcAttr(want, remote.PcAttr()) == SeenPcAttr(want, wantAttr);
      if (!same && ++mismatches <= 10)
        ADD_FAILURE() << "column " << column << ", row " << row << ": console U+" << std::hex
                      << static_cast<unsigned>(want) << " attr " << wantAttr << ", terminal U+"
                      << static_cast<unsigned>(remote.character) << " attr " << remote.PcAttr() << std::dec;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

std::string RowChars(const Snapshot& snapshot, int row, int firstColumn, int lastColumn) {
  std::string out;
  for (int column = firstColumn; column <= lastColumn; ++column)
    out += static_cast<char>(snapshot.At(column, row).character);
  return out;
}

std::vector<std::string> EscapeSequences(std::string_view bytes) {
  std::vector<std::string> sequences;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') continue;
    std::size_t end = i + 1;
    if (end < bytes.size() && bytes[end] == '[') {
      ++end;
      while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
    }
    sequences.emplace_back(bytes.substr(i, end - i + 1));
    i = end;
  }
  return sequences;
}

}  // namespace fm::test
