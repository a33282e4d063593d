#include "platform/console.h"

namespace fm {

Console::Console() { cells_.fill(Cell{}); }

void Console::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  window_ = Window{left, top, right, bottom};
  cursorX_ = 1;
  cursorY_ = 1;
  ++changes;
}

void Console::GotoXY(int x, int y) {
  int width = window_.right - window_.left + 1;
  int height = window_.bottom - window_.top + 1;
  if (x < 1 || y < 1 || x > width || y > height) return;
  cursorX_ = x;
  cursorY_ = y;
  ++changes;
}

void Console::ScrollUp() {
  for (int row = window_.top; row < window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column)
      CellAt(column, row) = CellAt(column, row + 1);
  for (int column = window_.left; column <= window_.right; ++column)
    CellAt(column, window_.bottom) = Cell{' ', attr};
  ++changes;
}

void Console::Write(std::uint8_t c) {
  int width = window_.right - window_.left + 1;
  int height = window_.bottom - window_.top + 1;
  auto lineFeed = [&] {
    if (cursorY_ < height)
      ++cursorY_;
    else
      ScrollUp();
  };
  switch (c) {
    case 13:
      cursorX_ = 1;
      break;
    case 10:
      lineFeed();
      break;
    case 7:
      ++bellCount;
      break;
    case 8:
      if (cursorX_ > 1) --cursorX_;
      break;
    default:
      CellAt(window_.left + cursorX_ - 1, window_.top + cursorY_ - 1) = Cell{c, attr};
      if (++cursorX_ > width) {
        cursorX_ = 1;
        lineFeed();
      }
      break;
  }
  ++changes;
}

void Console::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column)
      CellAt(column, row) = Cell{' ', attr};
  cursorX_ = 1;
  cursorY_ = 1;
  ++changes;
}

void Console::ClearToEndOfLine() {
  int row = window_.top + cursorY_ - 1;
  for (int column = window_.left + cursorX_ - 1; column <= window_.right; ++column)
    CellAt(column, row) = Cell{' ', attr};
  ++changes;
}

Cell Console::At(int column, int row) const {
  if (column < 1 || row < 1 || column > kScreenColumns || row > kScreenRows) return Cell{};
  return cells_[(row - 1) * kScreenColumns + (column - 1)];
}

void Console::Put(int column, int row, Cell cell) {
  if (column < 1 || row < 1 || column > kScreenColumns || row > kScreenRows) return;
  CellAt(column, row) = cell;
  ++changes;
}

}  // namespace fm
