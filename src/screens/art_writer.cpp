#include "screens/art.h"
#include "text/say.h"

namespace fm {

void ArtWriter::Reset() {
  ScreenReset();
  attr_ = 0x0F;
}

void ArtWriter::Rows(const Canvas& canvas, int firstRow, int lastRow, ArtEnd end) {
  for (const ArtPiece& piece : EncodeArt(canvas, firstRow, lastRow, end, attr_)) {
    if (piece.lineEnd)
      SayLine(piece.text);
    else
      Say(piece.text);
  }
}

void ArtWriter::RawLine(std::string_view text, std::uint8_t after) {
  SayLine(text);
  attr_ = after;
}

void ArtWriter::BlankLine() { SayBlankLine(); }

}  // namespace fm
