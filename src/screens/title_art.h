// The title's art: the drawing, and its rows as sent, encoded when the
// program is built (the encoding costs more than all the rest of a start).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "screens/art.h"

namespace fm {

// The panel with the logo (rows 1 to 15) and the six dice (rows 17 to 21).
Canvas TitleCanvas();

// One piece of a row, sent with SayLine (lineEnd) or Say.
struct TitleArtPiece {
  std::string_view text;
  bool lineEnd;
};

// Rows 1 to 15 after ScreenReset (white on black), and then, after a blank
// line, rows 17 to 21, ending with the colour reset and the cursor on the
// row: the pieces EncodeArt makes of TitleCanvas().
std::span<const TitleArtPiece> TitleArtTop();
std::span<const TitleArtPiece> TitleArtBottom();

// What TitleArtTop and TitleArtBottom hold, encoded from TitleCanvas()
// (by the build's generator).
struct TitleArtEncoding {
  std::vector<ArtPiece> top, bottom;
};
TitleArtEncoding EncodeTitleArt();

}  // namespace fm
