#include "platform/console.h"

#include <algorithm>
#include <cstddef>

namespace fm {

Console::Console() = default;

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
  const int width = window_.right - window_.left + 1;
  for (int row = window_.top; row < window_.bottom; ++row)
    std::copy_n(&CellAt(window_.left, row + 1), width, &CellAt(window_.left, row));
  std::fill_n(&CellAt(window_.left, window_.bottom), width, Cell{' ', attr});
  ++changes;
}

void Console::LineFeed() {
  if (cursorY_ < window_.bottom - window_.top + 1)
    ++cursorY_;
  else
    ScrollUp();
}

namespace {

// The bytes Write acts on rather than showing.
bool Acts(std::uint8_t c) { return c == 13 || c == 10 || c == 7 || c == 8; }

}  // namespace

void Console::Write(std::uint8_t c) {
  switch (c) {
    case 13:
      cursorX_ = 1;
      break;
    case 10:
      LineFeed();
      break;
    case 7:
      ++bellCount;
      break;
    case 8:
      if (cursorX_ > 1) --cursorX_;
      break;
    default:
      CellAt(window_.left + cursorX_ - 1, window_.top + cursorY_ - 1) = Cell{c, attr};
      if (++cursorX_ > window_.right - window_.left + 1) {
        cursorX_ = 1;
        LineFeed();
      }
      break;
  }
  ++changes;
}

void Console::Write(std::string_view text) {
  const int width = window_.right - window_.left + 1;
  std::size_t i = 0;
  while (i < text.size()) {
    if (Acts(static_cast<std::uint8_t>(text[i]))) {
      Write(static_cast<std::uint8_t>(text[i++]));
      continue;
    }
    // The glyphs up to the window's right edge go into the row at once.
    Cell* cell = &CellAt(window_.left + cursorX_ - 1, window_.top + cursorY_ - 1);
    const std::size_t room = std::min(text.size() - i, static_cast<std::size_t>(std::max(1, width - cursorX_ + 1)));
    const std::size_t from = i;
    for (const std::size_t end = i + room; i < end; ++i) {
      const auto c = static_cast<std::uint8_t>(text[i]);
      if (Acts(c)) break;
      *cell++ = Cell{c, attr};
    }
    cursorX_ += static_cast<int>(i - from);
    if (cursorX_ > width) {
      cursorX_ = 1;
      LineFeed();
    }
    ++changes;
  }
}

void Console::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    std::fill_n(&CellAt(window_.left, row), window_.right - window_.left + 1, Cell{' ', attr});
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
