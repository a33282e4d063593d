// The title screen: the logo panel, six dice showing one to six, the
// version and the pause.
#include <string_view>

#include "door/output.h"
#include "screens/screens.h"
#include "screens/title_art.h"
#include "text/say.h"

namespace fm {

namespace {

constexpr int kVersionColumn = 51;
constexpr int kVersionRow = 5;

void SayPieces(std::span<const TitleArtPiece> pieces) {
  for (const TitleArtPiece& piece : pieces) {
    if (piece.lineEnd)
      SayLine(piece.text);
    else
      Say(piece.text);
  }
}

}  // namespace

void ShowTitle() {
  ScreenReset();
  SayPieces(TitleArtTop());
  SayBlankLine();
  SayPieces(TitleArtBottom());

  DoorSetColor(kBlack, kCyan);
  DoorGotoXY(kVersionColumn, kVersionRow);
  Say(kVersion);
  DoorGotoXY(33, 22);
  PauseKey();
}

}  // namespace fm
