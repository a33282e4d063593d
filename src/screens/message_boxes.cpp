// The five notices: a panel with one box of white text on cyan. Three end
// the day's play and wait for a key; two announce work that follows them.
#include <string_view>
#include <vector>

#include "screens/art.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {

namespace {

struct BoxText {
  int row, column;
  std::string_view text;
};

struct Notice {
  int left, right, top, bottom;  // the panel
  Box box;
  std::vector<BoxText> texts;
};

// Row 1 stays blank on black.
constexpr std::string_view kBlackBackground = "\x1b[40m";

void DrawNotice(const Notice& notice) {
  Canvas canvas;
  DrawPanel(canvas, notice.left, notice.right, notice.top, notice.bottom, {notice.box});
  for (const BoxText& text : notice.texts) canvas.Text(text.column, text.row, text.text, kWhiteOnCyan);

  ArtWriter art;
  art.Reset();
  art.RawLine(kBlackBackground, 0x0F);
  if (notice.top > 2) art.BlankLine();
  art.Rows(canvas, notice.top, notice.bottom, ArtEnd::kResetLine);
}

// The pause prompt starts at column 33, two rows below the panel's next row.
void PauseBelowNotice() {
  SayBlankLines(2);
  SayRepeat(" ", 32);
  PauseKey();
}

}  // namespace

void ShowOutOfPoints() {
  DrawNotice({18, 63, 3, 13, Box{24, 56, 5, 10},
              {{7, 30, "You're out of points"}, {8, 27, "please play again tomorrow."}}});
  PauseBelowNotice();
}

void ShowOutOfRolls() {
  DrawNotice({18, 63, 3, 14, Box{24, 56, 5, 11},
              {{7, 30, "You've played all of"}, {8, 30, "your rolls for today,"}, {9, 27, "please play again tomorrow."}}});
  PauseBelowNotice();
}

void ShowOutOfTime() {
  DrawNotice({18, 63, 3, 14, Box{24, 56, 5, 11},
              {{7, 31, "You're out of time"}, {8, 30, "remaining for today,"}, {9, 27, "please play again tomorrow."}}});
  PauseBelowNotice();
}

void ShowRolloverNotice() {
  DrawNotice({17, 67, 3, 12, Box{23, 60, 5, 9}, {{7, 26, "Please Hold, Monthly Rollover..."}}});
  SayBlankLines(2);
}

void ShowWritingBulletins() {
  DrawNotice({12, 73, 2, 9, Box{17, 67, 4, 6}, {{5, 24, "Writing Bulletins...   Please Hold...."}}});
}

}  // namespace fm
