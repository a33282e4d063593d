// Every menu has one layout: a panel with a list box of items
// above a one-line prompt box, the cursor parked in the prompt box.
#include <string_view>

#include "door/output.h"
#include "screens/art.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {

namespace {

constexpr int kPanelLeft = 21, kPanelRight = 58;
constexpr int kBoxLeft = 26, kBoxRight = 52;
constexpr int kKeyColumn = 31, kDashColumn = 33, kLabelColumn = 35;
constexpr int kPromptMarkColumn = 34, kCursorColumn = 36;

void DrawItem(Canvas& canvas, int row, const MenuItem& item) {
  if (item.key == 0) {
    canvas.Repeat(29, row, 21, cp::kHorizontal, kDark);
    return;
  }
  canvas.Put(kKeyColumn, row, static_cast<std::uint8_t>(item.key), Colour{kWhite, kCyan});
  canvas.Put(kDashColumn, row, '-', Colour{kDarkGrey, kCyan});
  canvas.Text(kLabelColumn, row, item.label, kDark);
}

}  // namespace

void ShowMenu(std::span<const MenuItem> items) {
  const int n = static_cast<int>(items.size());
  const int promptRow = n + 9;
  Canvas canvas;
  DrawPanel(canvas, kPanelLeft, kPanelRight, 1, n + 13,
            {Box{kBoxLeft, kBoxRight, 4, n + 5}, Box{kBoxLeft, kBoxRight, n + 8, n + 10}});
  for (int i = 0; i < n; ++i) DrawItem(canvas, 5 + i, items[i]);
  canvas.Put(kPromptMarkColumn, promptRow, cp::kPromptMark, kLit);

  ArtWriter art;
  art.Reset();
  art.Rows(canvas, 1, n + 13, ArtEnd::kResetLine);
  DoorGotoXY(kCursorColumn, promptRow);
}

char AskMenuKey(std::string_view keys) {
  DoorSetColor(kWhite, kCyan);
  return GetHotKey(keys);
}

void ShowMenuEcho(std::string_view word) { SayLine(word); }

}  // namespace fm
