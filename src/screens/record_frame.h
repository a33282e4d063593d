// The record frame that the score screens share: a titled panel over an
// open black area (columns 11 to 68, rows 9 to bottom - 1), with fixed
// texts in it.
#pragma once

#include <string_view>
#include <vector>

#include "screens/art.h"

namespace fm {

struct FrameText {
  int row, column;
  std::string_view text;
  Colour colour;
};

// Clears the screen and draws the frame; the cursor is left on row bottom.
void ShowRecordFrame(int bottom, int titleColumn, std::string_view title, const std::vector<FrameText>& texts);

}  // namespace fm
