// The row encoding on drawings of every kind: what the console and the
// caller's terminal show must be the drawing, whatever its gaps, colours
// and length.
#include <gtest/gtest.h>

#include <random>

#include "screen_harness.h"
#include "screens/art.h"

namespace fm {
namespace {

using test::ScreenTest;
using test::Snapshot;

// Dense rows with many colour changes (so that rows go out in several
// pieces), runs of blanks on black of every length, blanks on colour, and
// the arrow glyphs of the control range. Row 1, which cannot be split,
// stays short and has no arrows.
Canvas RandomCanvas(unsigned seed) {
  std::mt19937 random(seed);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::uint8_t glyphs[] = {'A', 'z', '0', 0xC4, 0xDB, 0xDF, 0xB3, 0xFE, 0xCE, 0x18, 0x19, ' '};
  Canvas canvas;
  for (int row = 1; row <= Canvas::kRows; ++row) {
    int column = 1 + below(3);
    int last = row == 1 ? 40 : Canvas::kColumns;
    while (column <= last) {
      if (below(4) == 0) {
        column += 1 + below(9);  // blanks on black, left as the clear made them
        continue;
      }
      Colour colour{static_cast<std::uint8_t>(below(16)), static_cast<std::uint8_t>(below(8))};
      int run = 1 + below(3);
      std::uint8_t ch = glyphs[below(static_cast<int>(sizeof glyphs))];
      if (row == 1 && ch < 0x20) ch = 'A';
      for (int i = 0; i < run && column <= last; ++i) canvas.Put(column++, row, ch, colour);
    }
  }
  return canvas;
}

class ArtEncodingTest : public ScreenTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ArtEncodingTest, ConsoleAndTerminalShowTheDrawingCellForCell) {
  Canvas canvas = RandomCanvas(GetParam());

  std::uint8_t attr = 0x0F;
  std::vector<ArtPiece> pieces = EncodeArt(canvas, 1, Canvas::kRows, ArtEnd::kResetStay, attr);
  EXPECT_EQ(attr, 0x07);
  EXPECT_GT(pieces.size(), 2u * Canvas::kRows) << "long rows go out in pieces";
  for (const ArtPiece& piece : pieces) EXPECT_LE(piece.text.size(), kMaxPieceBytes);
  EXPECT_FALSE(pieces.back().lineEnd);

  Snapshot shot = Run([&] {
                    ArtWriter art;
                    art.Reset();
                    art.Rows(canvas, 1, Canvas::kRows, ArtEnd::kResetStay);
                  }).back();
  for (int row = 1; row <= Canvas::kRows; ++row) {
    for (int column = 1; column <= Canvas::kColumns; ++column) {
      const ArtCell& want = canvas.At(column, row);
      Cell got = shot.At(column, row);
      ASSERT_EQ(got.character, want.ch) << column << "," << row;
      int bg = got.attr >> 4, fg = got.attr & 0x0F;
      ASSERT_EQ(bg, want.colour.bg) << column << "," << row;
      if (want.ch != ' ') {
        ASSERT_EQ(fg, want.colour.fg) << column << "," << row;
      }
    }
    EXPECT_EQ(shot.At(80, row).attr, test::kClearAttr) << "column 80 of row " << row;
  }
  EXPECT_EQ(shot.cursorX, 1);
  EXPECT_EQ(shot.cursorY, Canvas::kRows);
  test::ExpectTerminalShowsSame(shot);
  // A terminal that takes 0x18 and 0x19 as control codes loses only those
  // cells; everything after them stays in its column.
  test::ExpectTerminalShowsSame(shot, false);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ArtEncodingTest, ::testing::Range(1u, 21u));

}  // namespace
}  // namespace fm
