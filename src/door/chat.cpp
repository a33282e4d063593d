// The sysop's chat with the caller (a split screen on ANSI terminals,
// running text otherwise) and the sysop's command shell. Both keep a copy
// of the local screen's cells and rebuild both screens from it afterwards.
#include "door/chat.h"

#include <algorithm>
#include <optional>

#include "door/caller_keys.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/platform.h"
#include "storage/files.h"

namespace fm {

ScreenCopy ChatScreen{};
ScreenCopy ShellScreen{};
bool InChat = false;

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kDoubleLine = 0xCD;

constexpr int kSysopColour = kWhite;
constexpr int kCallerColour = kLightCyan;
constexpr int kChatBannerColour = kLightMagenta;
// The split screen types into columns 1 to 79; a key in column 80 wraps.
constexpr int kLastTypedColumn = 79;
constexpr int kDividerRow = 11;
constexpr int kCallerFirstRow = 12;
constexpr int kCallerEndRow = 22;  // reaching it scrolls the caller's half
constexpr long kStatusBarSeconds = 60;
// How long a chat waits at most when nobody types before it looks at the
// line's carrier and the clock again.
constexpr int kChatWaitMilliseconds = 1000;

constexpr std::string_view kEraseLeft = "\b \b";

void WriteChar(std::uint8_t c) {
  char ch = static_cast<char>(c);
  DoorWrite(std::string_view(&ch, 1));
}

long SecondsNow() { return ThePlatform().Now().SecondsSinceMidnight(); }

bool CallerOnLine() { return doorInfo.BaudRate != 0; }

// Where the interrupted screen had its cursor and colour.
struct Interrupted {
  int column = 1;
  int row = 1;
  int foreground = 7;
  int background = 0;
};

Interrupted RememberCursorAndColour() {
  const Console& screen = ThePlatform().Screen();
  return Interrupted{screen.WhereX(), screen.WhereY(), DoorGetForeground(), DoorGetBackground()};
}

// Rebuilds both screens from a whole-screen copy.
void RepaintBoth(const ScreenCopy& copy, const Interrupted& at) {
  DoorSetColor(at.foreground, at.background);
  DoorClearScreen();
  RepaintFromSaved(copy);
  DoorSetColor(at.foreground, at.background);
  DoorWrite(" \b");
  DoorGotoXY(at.column, at.row);
}

// The carrier guard of DoorGetKey before a key is taken: DoorGetKey ends
// the call with its message when the carrier is gone.
void EndCallIfCarrierLost() {
  if (CallerOnLine() && !ComCarrier()) DoorGetKey();
}

void EndOnStopRequest() {
  if (ThePlatform().StopRequested()) DoorEndProgram(0);
}

// Leaves InChat, and AnsiGraphics as the call had it, however the chat ends.
struct ChatScope {
  bool restoreNoAnsi = false;
  ChatScope() { InChat = true; }
  ~ChatScope() {
    InChat = false;
    if (restoreNoAnsi) doorInfo.AnsiGraphics = false;
  }
  ChatScope(const ChatScope&) = delete;
  ChatScope& operator=(const ChatScope&) = delete;
};

// ----- split screen -----

struct ChatSide {
  int colour;
  int column;
  int row;
};

class SplitScreenChat {
 public:
  explicit SplitScreenChat(const Interrupted& at) : at_(at) {}

  void Run() {
    DrawFrame();
    Platform& platform = ThePlatform();
    for (;;) {
      bool anyKey = false;
      if (platform.KeyPressed()) {
        anyKey = true;
        EndCallIfCarrierLost();
        DoorStatusBar(false);
        // ReadLocalKey rather than DoorGetKey: after a hot key DoorGetKey
        // would wait on and could hand the caller's next byte to the
        // sysop's side.
        std::uint8_t k = ReadLocalKey();
        if (k != 0 && k != kFormFeed && HandleKey(sysop_, k, true)) return;
      }
      if (CallerOnLine() && CallerKeyWaiting()) {
        anyKey = true;
        EndCallIfCarrierLost();
        DoorStatusBar(false);
        std::optional<std::uint8_t> k = ReadCallerKey();
        if (k && *k != kFormFeed) HandleKey(caller_, *k, false);
      }
      if (!anyKey) {
        EndCallIfCarrierLost();
        EndOnStopRequest();
        platform.WaitForInput(kChatWaitMilliseconds);
      }
    }
  }

 private:
  void DrawFrame() {
    // A form feed clears the screen of a BBS terminal but is only a line
    // feed to the VT100 family; the split screen always has ANSI.
    DoorWrite("\x1b[2J");
    DoorGotoXY(1, kDividerRow);
    DoorSetColor(kYellow, kBlack);
    for (int i = 0; i < kScreenColumns; ++i) WriteChar(kDoubleLine);
    DoorGotoXY(33, kDividerRow);
    DoorWrite("[");
    DoorSetColor(kLightGreen, kBlack);
    DoorWrite(" Chat Mode ");
    DoorSetColor(kYellow, kBlack);
    DoorWrite("]");
    DoorGotoXY(1, 1);
    DoorSetColor(kSysopColour, kBlack);
  }

  // True when the key ends the chat.
  bool HandleKey(ChatSide& side, std::uint8_t k, bool fromSysop) {
    if (active_ != &side) {
      active_ = &side;
      DoorSetColor(side.colour, kBlack);
      DoorGotoXY(side.column, side.row);
    }
    if (k == kEscape && fromSysop) {
      InChat = false;
      RepaintBoth(ChatScreen, at_);
      return true;
    }
    if (k == kCarriageReturn || (k == kBlank && side.column == kLastTypedColumn)) {
      NewLine(side);
    } else if (k == kBackspace) {
      if (side.column != 1) {
        DoorWrite(kEraseLeft);
        --side.column;
      }
    } else if (side.column <= kLastTypedColumn) {
      WriteChar(k);
      ++side.column;
    } else {
      std::array<std::uint8_t, kRowCopyBytes> row{};
      SaveScreenRect(1, side.row, kScreenColumns, side.row, row);
      std::string line;
      for (int column = 1; column <= kLastTypedColumn; ++column)
        line.push_back(static_cast<char>(row[(column - 1) * kBytesPerCell]));
      std::string carried = ChatWordWrap(line, k);
      NewLine(side);
      for (char c : carried) WriteChar(static_cast<std::uint8_t>(c));
      side.column = static_cast<int>(carried.size()) + 1;
    }
    return false;
  }

  void NewLine(ChatSide& side) {
    ++side.row;
    side.column = 1;
    if (&side == &sysop_ && side.row == kDividerRow) {
      ChatScrollHalf(kSysopColour);
      side.row = 5;
    }
    if (&side == &caller_ && side.row == kCallerEndRow) {
      ChatScrollHalf(kCallerColour);
      side.row = 16;
    }
    DoorGotoXY(side.column, side.row);
  }

  Interrupted at_;
  ChatSide sysop_{kSysopColour, 1, 1};
  ChatSide caller_{kCallerColour, 1, kCallerFirstRow};
  ChatSide* active_ = &sysop_;
};

// ----- running text -----

// Handles one key of the running-text chat; true when it ends the chat.
bool RunningTextKey(std::uint8_t k, bool fromSysop) {
  if (k == kCarriageReturn) {
    DoorWriteLine("");
    DoorWriteLine("");
  } else if (k == kEscape && fromSysop) {
    return true;
  } else if (k == kBlank || k == kBackspace) {
    WriteChar(k);
  } else {
    LineChatPutChar(k);
  }
  return false;
}

void RunningTextChat(const Interrupted& at) {
  Platform& platform = ThePlatform();
  long noted = SecondsNow();
  DoorSetColor(kChatBannerColour, kBlack);
  DoorWriteLine("");
  DoorWriteLine("Chat mode entered..........");
  DoorWriteLine("");
  for (bool ended = false; !ended;) {
    if (CallerOnLine() && !ComCarrier()) DoorEndProgram(0);
    long now = SecondsNow();
    if (SecondsBetween(noted, now) > kStatusBarSeconds) {
      DoorStatusBar(false);
      noted = now;
    }
    bool anyKey = false;
    if (platform.KeyPressed()) {
      anyKey = true;
      DoorSetColor(kSysopColour, kBlack);
      std::uint8_t k = ReadLocalKey();
      if (k != 0 && RunningTextKey(k, true)) ended = true;
    }
    if (!ended && CallerOnLine() && CallerKeyWaiting()) {
      anyKey = true;
      DoorSetColor(kCallerColour, kBlack);
      if (std::optional<std::uint8_t> k = ReadCallerKey()) RunningTextKey(*k, false);
    }
    if (!ended && !anyKey) {
      EndOnStopRequest();
      platform.WaitForInput(kChatWaitMilliseconds);
    }
  }
  InChat = false;
  DoorSetColor(kChatBannerColour, kBlack);
  DoorWriteLine("");
  DoorWriteLine("Chat mode ended..........");
  platform.Delay(1000);
  RepaintBoth(ChatScreen, at);
}

}  // namespace

namespace {

// Visits the cells of a rectangle row by row, kept on the screen, with the
// offset of each cell's two bytes in a copy of `bufferSize` bytes; stops
// where the copy is full.
template <typename CellAction>
void ForEachCopiedCell(int left, int top, int right, int bottom, std::size_t bufferSize, CellAction action) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kScreenColumns);
  bottom = std::min(bottom, kScreenRows);
  std::size_t at = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      if (at + kBytesPerCell > bufferSize) return;
      action(column, row, at);
      at += kBytesPerCell;
    }
  }
}

}  // namespace

void SaveScreenRect(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer) {
  const Console& screen = ThePlatform().Screen();
  ForEachCopiedCell(left, top, right, bottom, buffer.size(), [&](int column, int row, std::size_t at) {
    Cell cell = screen.At(column, row);
    buffer[at] = cell.character;
    buffer[at + 1] = cell.attr;
  });
}

void RestoreScreenRect(int left, int top, int right, int bottom, std::span<const std::uint8_t> buffer) {
  Console& screen = ThePlatform().Screen();
  ForEachCopiedCell(left, top, right, bottom, buffer.size(), [&](int column, int row, std::size_t at) {
    screen.Put(column, row, Cell{buffer[at], buffer[at + 1]});
  });
}

void RepaintFromSaved(const ScreenCopy& copy) {
  // No colour counts as in force at the start, so the first cell always
  // gets its own colour, whatever it is.
  int last = -1;
  for (int row = 1; row <= kGameWindowBottom; ++row) {
    // The last row stops short of its end, so that nothing scrolls.
    int lastColumn = row == kGameWindowBottom ? kScreenColumns - 2 : kScreenColumns;
    for (int column = 1; column <= lastColumn; ++column) {
      std::size_t at = static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1)) * kBytesPerCell;
      std::uint8_t attr = copy[at + 1];
      if (doorInfo.AnsiGraphics && attr != last) {
        last = attr;
        DoorWrite(AnsiColorSequence(attr));
      }
      WriteChar(copy[at]);
    }
  }
}

void ChatScrollHalf(int colour) {
  bool upper = colour == kSysopColour;
  int firstKept = upper ? 7 : 18;
  int top = upper ? 1 : kCallerFirstRow;
  std::array<std::uint8_t, kScrollCopyBytes> kept{};
  SaveScreenRect(1, firstKept, kScreenColumns, firstKept + kChatScrollRows - 1, kept);
  DoorGotoXY(1, top);
  for (int i = 0; i < 10; ++i) DoorWriteLine("\x1b[K");
  DoorGotoXY(1, top);
  DoorSetColor(colour, kBlack);
  for (std::size_t at = 0; at < kept.size(); at += kBytesPerCell) WriteChar(kept[at]);
}

std::string ChatWordWrap(std::string_view line, std::uint8_t k) {
  if (k == kBlank) return {};
  std::size_t lastBlank = line.rfind(' ');
  if (lastBlank == std::string_view::npos) {
    DoorWriteLine("");
    return std::string(1, static_cast<char>(k));
  }
  // The unfinished word and the blank before it.
  std::size_t erase = line.size() - lastBlank;
  for (std::size_t i = 0; i < erase; ++i) DoorWrite(kEraseLeft);
  std::string carried(line.substr(lastBlank + 1));
  carried.push_back(static_cast<char>(k));
  return carried;
}

void LineChatPutChar(std::uint8_t k) {
  const Console& screen = ThePlatform().Screen();
  if (screen.WhereX() != kScreenColumns) {
    WriteChar(k);
    return;
  }
  int row = screen.window().top + screen.WhereY() - 1;
  std::array<std::uint8_t, kRowCopyBytes> copy{};
  SaveScreenRect(1, row, kLastTypedColumn, row, copy);
  int blank = 0;
  for (int column = kLastTypedColumn; column >= 1; --column) {
    if (copy[(column - 1) * kBytesPerCell] == kBlank) {
      blank = column;
      break;
    }
  }
  if (blank <= 1) {
    WriteChar(k);
    return;
  }
  for (int i = 0; i < kLastTypedColumn - blank; ++i) DoorWrite(kEraseLeft);
  DoorWriteLine(" ");
  for (int column = blank + 1; column <= kLastTypedColumn; ++column)
    WriteChar(copy[(column - 1) * kBytesPerCell]);
  WriteChar(k);
}

void DoorChat() {
  // Only the sysop can end a chat, so there is none without a sysop.
  if (!ThePlatform().HasSysopTerminal()) return;
  ChatScope scope;
  Interrupted at = RememberCursorAndColour();
  SaveScreenRect(1, 1, kScreenColumns, kScreenRows, ChatScreen);
  if (doorInfo.AnsiGraphics) {
    SplitScreenChat(at).Run();
  } else if (DoorDetectAnsi()) {
    // The split screen needs cursor moves and colours on both sides; the
    // call goes on without ANSI afterwards, as the drop file said.
    doorInfo.AnsiGraphics = true;
    scope.restoreNoAnsi = true;
    SplitScreenChat(at).Run();
  } else {
    RunningTextChat(at);
  }
}

void DoorDosShell() {
  Platform& platform = ThePlatform();
  if (!platform.HasSysopTerminal()) return;
  Console& screen = platform.Screen();
  Interrupted at = RememberCursorAndColour();
  SaveScreenRect(1, 1, kScreenColumns, kScreenRows, ShellScreen);
  DoorSetColor(kYellow, kBlack);
  DoorWriteLine("");
  DoorWriteLine("Your sysop has dropped to DOS.....");

  // Empty when it cannot be read; making it current again then fails.
  std::string directory = CurrentDirectory();

  screen.attr = 0x07;
  screen.ClearWindow();
  constexpr std::string_view kShellNotice = "Type EXIT to return to the door.....\r\n";
  for (char c : kShellNotice) screen.Write(static_cast<std::uint8_t>(c));
  platform.Flush();
  // The sysop's terminal leaves curses for the shell, so the notice is
  // shown there once more.
  platform.RunCommandInterpreter(kShellNotice);

  if (int error = ChangeDirectory(directory); error != 0) FileRunTimeError(error, directory, false);

  RestoreScreenRect(1, 1, kScreenColumns, kScreenRows, ShellScreen);
  screen.GotoXY(at.column, at.row);
  RepaintBoth(ShellScreen, at);
}

void ResetDoorChat() {
  InChat = false;
  ChatScreen.fill(0);
  ShellScreen.fill(0);
}

}  // namespace fm
