// The title's art encoded at the first start instead, for a build that
// cannot run the generator it makes (cross-built, no emulator).
#include "screens/title_art.h"

namespace fm {

namespace {

struct Pieces {
  std::vector<TitleArtPiece> top, bottom;
};

const Pieces& Encoded() {
  static const TitleArtEncoding art = EncodeTitleArt();
  static const Pieces pieces = [] {
    Pieces p;
    for (const ArtPiece& piece : art.top) p.top.push_back({piece.text, piece.lineEnd});
    for (const ArtPiece& piece : art.bottom) p.bottom.push_back({piece.text, piece.lineEnd});
    return p;
  }();
  return pieces;
}

}  // namespace

std::span<const TitleArtPiece> TitleArtTop() { return Encoded().top; }
std::span<const TitleArtPiece> TitleArtBottom() { return Encoded().bottom; }

}  // namespace fm
