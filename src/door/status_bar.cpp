#include "door/status_bar.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/input.h"
#include "door/session.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr std::uint16_t kHiddenCursor = 0x2000;
constexpr std::uint8_t kStatusAttr = 0x70;
constexpr int kStatusBottom = 25;

// Writes text into the status rows at (column, row) of the two-row window,
// straight into the cells; nothing goes past column 80.
void PutStatusText(int column, int row, std::string_view text) {
  Console& screen = Session().platform.Screen();
  column = std::max(column, 1);
  for (char c : text) {
    if (column > kScreenColumns) break;
    screen.Put(column++, kStatusTop + row - 1, Cell{static_cast<std::uint8_t>(c), kStatusAttr});
  }
}

// As printf's "%3d"; the bar is drawn at every key, so without printf.
std::string RightAligned3(int value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  return digits;
}

void DrawStatusLayout() {
  const DoorInfo& info = Session().info;
  const std::string& title = info.ProgramTitle;
  const int titleColumn = 40 - static_cast<int>(title.size() / 2);
  // A long name is cut so that a blank stays before the title.
  const std::size_t nameRoom = static_cast<std::size_t>(std::max(titleColumn - 3, 0));
  PutStatusText(2, 1, info.UserName.substr(0, nameRoom) + " ");
  PutStatusText(titleColumn, 1, title);
  PutStatusText(66, 1, "Time On  : " + RightAligned3(ElapsedMinutes()));
  // The local logon is the sysop whatever the level; it has none of its own.
  PutStatusText(2, 2, "Security Level: " + (info.LocalLogonByName ? std::string("Sysop")
                                                                   : std::to_string(info.SecurityLevel)));
  PutStatusText(33, 2, "[HOME] For Help");
  const std::string rate =
      !HasRemoteCaller() ? std::string("(LOCAL)") : "(" + std::to_string(info.BaudRate) + ")";
  PutStatusText(55 - static_cast<int>(rate.size() / 2), 2, rate);
  PutStatusText(66, 2, "Time Left :" + RightAligned3(DoorMinutesLeft()));
}

void DrawHelpLayout() {
  PutStatusText(2, 1, "[F6] Take 5 Minutes");
  PutStatusText(30, 1, "[ALT]+[D] Drop To DOS");
  PutStatusText(65, 1, "[F9] Quit Door");
  PutStatusText(2, 2, "[F7] Give 5 Minutes");
  PutStatusText(30, 2, "[F10] Chat Mode");
}

}  // namespace

void DoorStatusBar(bool clear) {
  Console& screen = Session().platform.Screen();
  StatusBar& bar = Session().statusBar;
  if (!bar.keptCursorShape) bar.keptCursorShape = screen.cursorShape;
  screen.cursorShape = kHiddenCursor;

  const int column = screen.WhereX();
  const int row = screen.WhereY();
  const std::uint8_t attr = screen.attr;

  screen.SetWindow(1, kStatusTop, kScreenColumns, kStatusBottom);
  screen.attr = kStatusAttr;
  if (clear) screen.ClearWindow();
  if (bar.help)
    DrawHelpLayout();
  else
    DrawStatusLayout();

  screen.SetWindow(1, 1, kScreenColumns, kGameWindowBottom);
  screen.GotoXY(column, row);
  screen.attr = attr;
  screen.cursorShape = *bar.keptCursorShape;
}

void ToggleStatusBarHelp() {
  Session().statusBar.help = !Session().statusBar.help;
  DoorStatusBar(true);
}

}  // namespace fm
