// The PC text screen as the door sees it: 80 by 25 cells of a CP437
// character and a colour byte, a window that writing, clearing and
// scrolling stay inside, a cursor counted from the window's top-left cell,
// and the current colour. The sysop's terminal draws this model; tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fm {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenCells = kScreenColumns * kScreenRows;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Screen coordinates of a window, 1-based and inclusive.
struct Window {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  bool operator==(const Window&) const = default;
};

using ScreenCells = std::array<Cell, kScreenCells>;

class Console {
 public:
  Console();

  // The window, in screen coordinates; the cursor goes to its top-left cell.
  void SetWindow(int left, int top, int right, int bottom);
  const Window& window() const { return window_; }

  // Cursor, relative to the window (column 1, row 1 is its top-left cell).
  int WhereX() const { return cursorX_; }
  int WhereY() const { return cursorY_; }
  // A position outside the window leaves the cursor where it is.
  void GotoXY(int x, int y);

  std::uint8_t attr = 0x07;  // CurrentAttr

  // CR, LF, BEL and BS act; every other byte shows its glyph and advances,
  // wrapping after the window's right edge and scrolling at its bottom.
  void Write(std::uint8_t c);
  // Each byte of `text` in turn, as Write does.
  void Write(std::string_view text);
  void ClearWindow();
  void ClearToEndOfLine();
  void ScrollUp();

  // Direct cell access in screen coordinates (column 1..80, row 1..25).
  Cell At(int column, int row) const;
  void Put(int column, int row, Cell cell);
  const ScreenCells& cells() const { return cells_; }

  // Cursor shape of the PC: start and end scan lines; hidden is the BIOS's
  // 0x2000 form. Only kept and reported; the sysop's terminal shows it.
  std::uint16_t cursorShape = 0x0607;
  bool CursorHidden() const { return (cursorShape & 0x2000) != 0; }

  int bellCount = 0;       // beeps so far
  std::uint64_t changes = 0;  // bumped on every change, for the renderer

 private:
  Cell& CellAt(int column, int row) { return cells_[(row - 1) * kScreenColumns + (column - 1)]; }
  void LineFeed();
  ScreenCells cells_{};
  Window window_{};
  int cursorX_ = 1;
  int cursorY_ = 1;
};

}  // namespace fm
