// The screens' building blocks: a grid of cells that a screen is drawn
// into, the two recurring drawings (the panel with its bevelled boxes, and
// the die), and the row encoding that sends a drawn grid as ANSI art.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/colours.h"
#include "door/door.h"

namespace fm {

struct Colour {
  std::uint8_t fg = 7;  // 0-15
  std::uint8_t bg = 0;  // 0-7
  bool operator==(const Colour&) const = default;
};

// The colours of the drawings.
inline constexpr Colour kLit{kLightCyan, kCyan};      // lit edges and lines
inline constexpr Colour kDark{kBlack, kCyan};      // dark lines, pips, black on cyan
inline constexpr Colour kShade{kDarkGrey, kCyan};     // the half block right of a box
inline constexpr Colour kLattice{kLightBlue, kBlack};
inline constexpr Colour kShadow{kBlue, kBlack};
inline constexpr Colour kWhiteOnCyan{kWhite, kCyan};

// CP437 codes of the drawings.
namespace cp {
inline constexpr std::uint8_t kFullBlock = 0xDB;
inline constexpr std::uint8_t kUpperHalf = 0xDF;
inline constexpr std::uint8_t kLowerHalf = 0xDC;
inline constexpr std::uint8_t kLeftHalf = 0xDD;
inline constexpr std::uint8_t kRightHalf = 0xDE;
inline constexpr std::uint8_t kLatticeCross = 0xCE;
inline constexpr std::uint8_t kHorizontal = 0xC4;
inline constexpr std::uint8_t kVertical = 0xB3;
inline constexpr std::uint8_t kTopLeft = 0xDA;
inline constexpr std::uint8_t kTopRight = 0xBF;
inline constexpr std::uint8_t kBottomLeft = 0xC0;
inline constexpr std::uint8_t kBottomRight = 0xD9;
inline constexpr std::uint8_t kLeftTee = 0xC3;
inline constexpr std::uint8_t kRightTee = 0xB4;
inline constexpr std::uint8_t kTopTee = 0xC2;
inline constexpr std::uint8_t kBottomTee = 0xC1;
inline constexpr std::uint8_t kSquare = 0xFE;
inline constexpr std::uint8_t kPromptMark = 0xAF;
inline constexpr std::uint8_t kArrowUp = 0x18;
inline constexpr std::uint8_t kArrowDown = 0x19;
}  // namespace cp

struct ArtCell {
  std::uint8_t ch = ' ';
  Colour colour{kLightGrey, kBlack};
  // A blank on black looks like a cell fresh from the clear.
  bool BlankOnBlack() const { return ch == ' ' && colour.bg == 0; }
  bool operator==(const ArtCell&) const = default;
};

// Rows 1 to 23, columns 1 to 79: art never reaches column 80, so drawing
// there (or outside the grid) is dropped.
class Canvas {
 public:
  static constexpr int kColumns = 79;
  static constexpr int kRows = kGameWindowBottom;

  void Put(int column, int row, std::uint8_t ch, Colour colour);
  void Repeat(int column, int row, int count, std::uint8_t ch, Colour colour);
  // CP437 text, one cell per byte.
  void Text(int column, int row, std::string_view text, Colour colour);
  const ArtCell& At(int column, int row) const;

 private:
  std::array<ArtCell, kColumns * kRows> cells_{};
};

// An inner box of a panel. The shadow below normally starts two columns
// right of the box (l + 2); shadowBelowFrom moves that start.
struct Box {
  int l = 0, r = 0, t = 0, b = 0;
  int shadowBelowFrom = 0;  // 0: l + 2
};

// The panel's frame pieces, also used alone by the record frames.
void DrawTopEdge(Canvas& canvas, int row, int left, int right);
void DrawSideEdges(Canvas& canvas, int row, int left, int right);
void DrawBottomEdge(Canvas& canvas, int row, int left, int right);
// A bevelled box with its shadow on the lattice.
void DrawBox(Canvas& canvas, const Box& box);
// Border, lattice, and the boxes with their shadows.
void DrawPanel(Canvas& canvas, int left, int right, int top, int bottom, const std::vector<Box>& boxes);

// The die drawing, 13 columns by 5 rows; value 0 is the blank face.
constexpr int kDieWidth = 13;
constexpr int kDieHeight = 5;
using DieCells = std::array<std::array<ArtCell, kDieWidth>, kDieHeight>;
// rightHalf is the colour of the half block at offset 12.
DieCells DieDrawing(int value, Colour rightHalf);
// Offset of the first pip in a body row (1-3); kDieWidth - 2 when none.
int FirstPipOffset(const DieCells& die, int rowOffset);
void DrawDie(Canvas& canvas, int x, int y, int value, Colour rightHalf);

// How the last row of an encoded piece of art ends.
enum class ArtEnd {
  kOpen,       // a plain line end (more rows follow)
  kResetLine,  // ESC[0m ESC[255D, then the line end
  kResetStay,  // ESC[0m ESC[255D and no line end: the cursor stays on the row
};

// One piece of a row, sent with SayLine (lineEnd) or Say.
struct ArtPiece {
  std::string text;
  bool lineEnd = true;
  bool operator==(const ArtPiece&) const = default;
};

// The longest text that one Say or SayLine takes.
constexpr std::size_t kMaxPieceBytes = 255;

// Encodes rows first..last of the canvas. attr is the colour byte in force
// before the first row; on return, the one in force after the last.
std::vector<ArtPiece> EncodeArt(const Canvas& canvas, int firstRow, int lastRow, ArtEnd end, std::uint8_t& attr);

// The SGR sequence that changes the colour byte `from` into `to`; empty when
// nothing changes. With fgMatters false (for a blank) only the background
// must come out right.
std::string ColourChange(std::uint8_t from, Colour to, bool fgMatters);

// Writes art through the text helpers, keeping track of the colour.
class ArtWriter {
 public:
  // ScreenReset: white on black and a clear.
  void Reset();
  void Rows(const Canvas& canvas, int firstRow, int lastRow, ArtEnd end = ArtEnd::kOpen);
  // A row of its own: SayLine of text that changes the colour to `after`.
  void RawLine(std::string_view text, std::uint8_t after);
  void BlankLine();

 private:
  std::uint8_t attr_ = 0x0F;
};

}  // namespace fm
