// The record screens: three frames (a titled panel over an open black
// area) that the game's views fill, and the day's high score.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"
#include "datafiles/rules.h"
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

namespace {

std::string ScoreField(SixByteReal value) { return PadLeft(PointsText(value), 16); }

void SayAt(int column, int row, const std::string& text) {
  DoorGotoXY(column, row);
  Say(text);
}

}  // namespace

void ShowPlayerInfo(const PlayerRecord& player) {
  ShowYourInfoFrame();
  DoorSetColor(kLightBlue, kBlack);
  SayAt(33, 10, player.PlayerName);
  SayAt(33, 12, PointsText(player.TodayScore));
  SayAt(33, 14, PointsText(player.TotalScore));
  SayAt(33, 16, IntegerText(player.RollsToday) + " of " + IntegerText(player.RollsAllowed));
  SayAt(33, 18, player.LastPlayed);
  DoorGotoXY(33, 22);
  PauseKey();
}

void ShowHighScoreTable(const HighScoreTable& table) {
  ShowHighScoresFrame();
  for (int place = 1; place <= kHighScorePlaces; ++place) {
    const std::string& name = table.Names[place - 1];
    if (name == kNoHolderName) {
      DoorSetColor(kDarkGrey, kBlack);
    } else {
      DoorSetColor(place == 1 ? kWhite : kLightBlue, kBlack);
    }
    SayAt(17, 11 + place, name);
    SayAt(50, 11 + place, ScoreField(table.Scores[place - 1]));
  }
  DoorGotoXY(34, 22);
  PauseKey();
}

void ShowHallOfFame(const HallOfFame& hall) {
  ScreenReset();
  ShowMonthlyChampsFrame();
  for (int month = 1; month <= kMonths; ++month) {
    const std::string& name = hall.ChampionNames[month - 1];
    DoorSetColor(name == kNoChampionName ? kDarkGrey : kLightBlue, kBlack);
    SayAt(18, 9 + month, name);
    SayAt(50, 9 + month, ScoreField(hall.ChampionScores[month - 1]));
  }
  DoorGotoXY(34, 22);
  PauseKey();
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
