// The sysop's screen and keyboard on Linux: the console model drawn with
// ncursesw, the keys read from the same terminal.
#include "platform/posix/linux_terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "platform/posix/posix_basics.h"
#include "platform/sysop_keys.h"

namespace fm {

namespace {

// The ANSI colour number of each PC colour 0-7.
constexpr short kAnsiColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr char kTooSmall[] = "Terminal too small: FlintMARLIN needs 80 by 25";

}  // namespace

short LinuxPlatform::Terminal::Pair(int fg, int bg) const {
  int index = (colours == Colours::Sixteen ? fg : (fg & 7)) * 8 + bg;
  if (pairZeroUsed) return static_cast<short>(index ^ (7 * 8));
  return static_cast<short>(index + 1);
}

void LinuxPlatform::Terminal::InitColours() {
  colours = Colours::None;
  if (!has_colors() || start_color() == ERR) return;
  int fgCount = 0;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colours = Colours::Sixteen;
    fgCount = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colours = Colours::Eight;
    fgCount = 8;
  } else {
    return;
  }
  pairZeroUsed = COLOR_PAIRS <= fgCount * 8;
  if (pairZeroUsed) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int fg = 0; fg < fgCount; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      short pair = Pair(fg, bg);
      if (pair == 0) continue;
      short cursesFg = static_cast<short>(kAnsiColour[fg & 7] + ((fg & 8) ? 8 : 0));
      init_pair(pair, cursesFg, kAnsiColour[bg]);
    }
  }
}

void LinuxPlatform::Terminal::Draw(int column, int row, Cell cell) {
  int fg = cell.attr & 0x0F;
  int bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (cell.attr & 0x80) attrs |= A_BLINK;
  switch (colours) {
    case Colours::Sixteen:
      pair = Pair(fg, bg);
      break;
    case Colours::Eight:
      pair = Pair(fg, bg);
      if (fg & 8) attrs |= A_BOLD;
      break;
    case Colours::None:
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
  wchar_t text[2] = {static_cast<wchar_t>(kCp437Unicode[cell.character]), 0};
  cchar_t wide{};
  setcchar(&wide, text, attrs, pair, nullptr);
  mvadd_wchnstr(row - 1, column - 1, &wide, 1);
}

// ---- the sysop's keyboard ----

int LinuxPlatform::ReadTerminalKeys() {
  if (!terminal_ || !terminal_->inputAlive) return 0;
  std::vector<SysopKeyEvent> events;
  int read = 0;
  for (;;) {
    wint_t key = 0;
    int kind = wget_wch(stdscr, &key);
    if (kind == ERR) break;
    ++read;
    if (kind == KEY_CODE_YES) {
      if (key == KEY_RESIZE) {
        terminal_->fullRepaint = true;
        continue;
      }
      events.push_back(SysopKeyEvent{true, static_cast<std::uint32_t>(key)});
    } else {
      events.push_back(SysopKeyEvent{false, static_cast<std::uint32_t>(key)});
    }
  }
  if (!events.empty()) DecodeSysopKeys(events, keys_);
  if (terminal_->fullRepaint) Render();
  return read;
}

bool LinuxPlatform::KeyPressed() {
  if (keys_.empty()) ReadTerminalKeys();
  return !keys_.empty();
}

std::uint8_t LinuxPlatform::ReadKey() {
  if (keys_.empty()) ReadTerminalKeys();
  if (keys_.empty()) return 0;
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

// ---- the sysop's screen ----

void LinuxPlatform::Flush() {
  RunFlushHook();
  Render();
  link_.Flush();
}

void LinuxPlatform::Render() {
  if (!terminal_) return;
  Terminal& t = *terminal_;
  const Console& console = console_;
  // Each BEL written since the last look beeps; a burst is cut short.
  int beeps = console.bellCount - t.bells;
  if (beeps < 0 || beeps > 3) beeps = beeps < 0 ? 0 : 3;
  bool bell = console.bellCount != t.bells;
  if (!t.fullRepaint && t.drawnChanges == console.changes && !bell) return;
  t.bells = console.bellCount;
  auto ring = [&] {
    for (int i = 0; i < beeps; ++i) beep();
  };

  if (LINES < kScreenRows || COLS < kScreenColumns) {
    if (!t.tooSmall || t.fullRepaint) {
      erase();
      attrset(A_NORMAL);
      mvaddnstr(0, 0, kTooSmall, COLS > 0 ? COLS : 0);
      if (LINES > 1) {
        char size[64];
        std::snprintf(size, sizeof size, "This one is %d by %d.", COLS, LINES);
        mvaddnstr(1, 0, size, COLS > 0 ? COLS : 0);
      }
      curs_set(0);
      t.cursorVisible = 0;
    }
    t.tooSmall = true;
    t.shownValid = false;
    t.fullRepaint = false;
    ring();
    refresh();
    return;
  }
  if (t.tooSmall || t.fullRepaint) {
    erase();
    clearok(curscr, TRUE);
    t.tooSmall = false;
    t.shownValid = false;
    t.fullRepaint = false;
  }
  const ScreenCells& cells = console.cells();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      std::size_t index = static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
      if (t.shownValid && t.shown[index] == cells[index]) continue;
      t.Draw(column, row, cells[index]);
      t.shown[index] = cells[index];
    }
  }
  t.shownValid = true;
  t.drawnChanges = console.changes;

  const Window& w = console.window();
  int x = w.left + console.WhereX() - 1;
  int y = w.top + console.WhereY() - 1;
  if (x > kScreenColumns) x = kScreenColumns;
  if (y > kScreenRows) y = kScreenRows;
  move(y - 1, x - 1);
  int visible = console.CursorHidden() ? 0 : 1;
  if (visible != t.cursorVisible) {
    curs_set(visible);
    t.cursorVisible = visible;
  }
  ring();
  refresh();
}

void LinuxPlatform::OpenSysopTerminal() {
  if (terminal_ || callerOnStdio_) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  // Only the character type: number formats stay those of the C locale.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return;  // no description of this terminal: run headless
  set_term(screen);
  const char* cursorAddress = tigetstr(const_cast<char*>("cup"));
  if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
    // A terminal that cannot place its cursor cannot show the console.
    endwin();
    delscreen(screen);
    return;
  }
  auto terminal = std::make_unique<Terminal>();
  terminal->screen = screen;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // Alt+key arrives as ESC and the key; a lone ESC must not wait long.
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  terminal->InitColours();
  terminal_ = std::move(terminal);
  Render();
}

void LinuxPlatform::CloseSysopTerminal() {
  if (!terminal_) return;
  curs_set(1);
  endwin();
  delscreen(terminal_->screen);
  terminal_.reset();
  keys_.clear();
  std::vector<std::string> held;
  held.swap(heldReports_);
  for (const std::string& text : held) WriteAll(STDERR_FILENO, text.data(), text.size());
}

bool LinuxPlatform::HasSysopTerminal() { return terminal_ != nullptr; }

}  // namespace fm
