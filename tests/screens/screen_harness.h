// Runs a screen through the door's real output on the fake platform with a
// caller connected, and keeps what both sides were shown: the console
// model's cells and the bytes sent to the caller, at every moment the
// program waits for a key and at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/fake/fake_platform.h"
#include "support/door_test.h"

namespace fm::test {

struct Snapshot {
  ScreenCells cells{};
  std::string callerBytes;  // everything sent to the caller so far
  int cursorX = 1, cursorY = 1;
  Cell At(int column, int row) const { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
};

// Takes a snapshot whenever the program starts waiting after new output
// went to the caller (the status bar alone goes only to the console).
class CapturePlatform : public FakePlatform {
 public:
  void WaitForInput(int timeoutMilliseconds, WakeFor wake = WakeFor::AnyInput) override;
  Snapshot Take();
  std::vector<Snapshot> snapshots;
};

class ScreenTest : public DoorTestOn<CapturePlatform> {
 protected:
  void SetUp() override;
  // Runs `draw` with `keys` keys arriving one second apart; gives one
  // snapshot per wait for a key and a last one at the end.
  std::vector<Snapshot> Run(const std::function<void()>& draw, int keys = 0);
};

// The colour byte in force right after the clear of ScreenReset.
inline constexpr std::uint8_t kClearAttr = 0x0F;

// Rows 1 to 23 as readable text: the glyphs (UTF-8), then the foreground
// and the background of every cell as one hex digit each, then the cursor.
std::string GoldenText(const Snapshot& snapshot);
// Compares with tests/golden/<name>.txt; FM_UPDATE_GOLDEN=1 rewrites it.
void ExpectGolden(const Snapshot& snapshot, const std::string& name);
// Feeds the caller's bytes to a terminal emulator and expects the same
// characters and colours there as on the console, rows 1 to 23.
// arrowsAsGlyphs false: bytes 0x18 and 0x19 reach the terminal as the
// control codes CAN and EM (the picture then lacks only those cells).
void ExpectTerminalShowsSame(const Snapshot& snapshot, bool arrowsAsGlyphs = true);
// The CP437 text of a console row between two columns.
std::string RowChars(const Snapshot& snapshot, int row, int firstColumn, int lastColumn);
// The escape sequences in the bytes, each from ESC to its final character.
std::vector<std::string> EscapeSequences(std::string_view bytes);

}  // namespace fm::test
