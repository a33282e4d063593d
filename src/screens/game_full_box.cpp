/*
 * Builds the notice on a canvas in memory, then clears the screen and sends rows 3 to 13, the two
 * line calls before them filling rows 1 and 2.
 */
#include "screens/game_full_box.h"

#include "screens/art.h"
#include "text/say.h"

namespace fm {

void ShowGameFull() {
  Canvas canvas;
  DrawPanel(canvas, 18, 63, 3, 13, {Box{24, 56, 5, 10}});
  canvas.Text(32, 7, "The game is full,", kWhiteOnCyan);
  canvas.Text(28, 8, "no new players can join.", kWhiteOnCyan);

  ArtWriter art;
  art.Reset();
  art.RawLine("\x1b[40m", 0x0F);
  art.BlankLine();
  art.Rows(canvas, 3, 13, ArtEnd::kResetLine);
  SayBlankLines(2);
  SayRepeat(" ", 32);
  PauseKey();
}

}  // namespace fm
