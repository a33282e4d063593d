// The record screens: three frames (a titled panel over an open black
// area) that the game's views fill, and the day's high score.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"
#include "door/output.h"
#include "screens/art.h"
#include "screens/record_frame.h"
#include "screens/screens.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {

namespace {

constexpr int kFrameLeft = 9, kFrameRight = 70;
constexpr int kDividerRow = 8;

}  // namespace

void ShowRecordFrame(int bottom, int titleColumn, std::string_view title, const std::vector<FrameText>& texts) {
  Canvas canvas;
  DrawPanel(canvas, kFrameLeft, kFrameRight, 1, kDividerRow, {Box{14, 64, 3, 5}});
  canvas.Text(titleColumn, 4, title, kWhiteOnCyan);
  // The divider is drawn like a top edge; below it the frame is open.
  DrawTopEdge(canvas, kDividerRow, kFrameLeft, kFrameRight);
  for (int row = kDividerRow + 1; row < bottom; ++row) DrawSideEdges(canvas, row, kFrameLeft, kFrameRight);
  DrawBottomEdge(canvas, bottom, kFrameLeft, kFrameRight);
  for (const FrameText& text : texts) canvas.Text(text.column, text.row, text.text, text.colour);

  ArtWriter art;
  art.Reset();
  art.Rows(canvas, 1, bottom, ArtEnd::kResetStay);
}

namespace {

constexpr Colour kHeading{kWhite, kBlack};
constexpr Colour kMonth{kYellow, kBlack};
constexpr Colour kLabel{kBlue, kBlack};

}  // namespace

void ShowMonthlyChampsFrame() {
  std::vector<FrameText> texts{{9, 23, "Name", kHeading}, {9, 53, "Score", kHeading}};
  constexpr std::string_view kFrameMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                                               "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
  // Right-aligned to column 15.
  for (int i = 0; i < 12; ++i)
    texts.push_back({10 + i, 16 - static_cast<int>(kFrameMonths[i].size()), kFrameMonths[i], kMonth});
  ShowRecordFrame(23, 25, "M o n t h l y   C h a m p s", texts);
}

void ShowYourInfoFrame() {
  std::vector<FrameText> texts;
  constexpr std::string_view kLabels[] = {"Name", "Today Score", "Total Score", "Curr. Roll", "Last Played"};
  for (int i = 0; i < 5; ++i) {
    texts.push_back({10 + 2 * i, 15, kLabels[i], kLabel});
    texts.push_back({10 + 2 * i, 27, ":", kHeading});
  }
  ShowRecordFrame(20, 31, "Y O U R   I N F O", texts);
}

void ShowHighScoresFrame() {
  std::vector<FrameText> texts{{10, 20, "Name", kLabel}, {10, 54, "Score", kLabel}};
  constexpr std::string_view kRanks[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  // Rank numbers end in column 14.
  for (int i = 0; i < 10; ++i) texts.push_back({12 + i, 15 - static_cast<int>(kRanks[i].size()), kRanks[i], kLabel});
  ShowRecordFrame(23, 29, "H I G H   S C O R E S", texts);
}

void ShowTodaysHigh(const std::string& todayHighName, SixByteReal todayHighScore) {
  Canvas canvas;
  DrawPanel(canvas, 10, 71, 2, 9, {Box{15, 65, 4, 6}});
  ArtWriter art;
  art.Reset();
  art.RawLine("\x1b[40m", 0x0F);
  art.Rows(canvas, 2, 9, ArtEnd::kResetLine);

  std::string text = Cut("Today's High : " + todayHighName + " - " + PointsText(todayHighScore));
  // Centred on column 41; a text too long for the screen starts at column 1
  // and is cut before column 80 so that it cannot wrap into the panel.
  int column = std::max(1, 41 - static_cast<int>(text.size()) / 2);
  text = Cut(text, static_cast<std::size_t>(Canvas::kColumns - column + 1));
  DoorGotoXY(column, 5);
  DoorSetColor(kBlack, kCyan);
  Say(text);
  DoorSetColor(kWhite, kBlack);
  SayBlankLines(7);
  SayRepeat(" ", 35);
  PauseKey();
}

}  // namespace fm
