// The three menus, all in one layout: a panel with a list box of items
// above a one-line prompt box, the cursor parked in the prompt box.
#include <string_view>
#include <vector>

#include "door/output.h"
#include "screens/art.h"
#include "screens/screens.h"

namespace fm {

namespace {

// key 0 stands for a separator row.
struct MenuItem {
  char key;
  std::string_view label;
};
constexpr MenuItem kSeparator{0, {}};

constexpr int kPanelLeft = 21, kPanelRight = 58;
constexpr int kBoxLeft = 26, kBoxRight = 52;
constexpr int kKeyColumn = 31, kDashColumn = 33, kLabelColumn = 35;
constexpr int kPromptMarkColumn = 34, kCursorColumn = 36;

void DrawItem(Canvas& canvas, int row, const MenuItem& item) {
  if (item.key == 0) {
    canvas.Repeat(29, row, 21, cp::kHorizontal, kDark);
    return;
  }
  canvas.Put(kKeyColumn, row, static_cast<std::uint8_t>(item.key), Colour{15, 3});
  canvas.Put(kDashColumn, row, '-', Colour{8, 3});
  canvas.Text(kLabelColumn, row, item.label, kDark);
}

void ShowMenu(const std::vector<MenuItem>& items) {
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

}  // namespace

void ShowMainMenu(bool callerIsSysop) {
  ShowMenu({{'P', "Play Marlin"},
            {'H', "HighScores"},
            {'I', "Instructions"},
            callerIsSysop ? MenuItem{'S', "Sysop Menu"} : kSeparator,
            {'Y', "Your Info"},
            {'Q', "Quit Marlin"}});
}

void ShowSysopMenu() {
  ShowMenu({{'T', "Turns Per Day"}, {'B', "Toggle Bells"}, {'S', "SecLevel"}, {'Q', "Quit to Main"}});
}

void ShowClosingMenu() { ShowMenu({{'H', "HighScores"}, {'Y', "Your Info"}, {'Q', "Quit to BBS"}}); }

}  // namespace fm
