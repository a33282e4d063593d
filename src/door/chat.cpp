// The sysop's chat with the caller (a split screen on ANSI terminals,
// running text otherwise) and the sysop's command shell. Both keep a copy
// of the local screen's cells and rebuild both screens from it afterwards.
#include "door/chat.h"

#include <algorithm>
#include <optional>

#include "door/caller_keys.h"
#include "door/door.h"
#include "door/hot_keys.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "door/wait.h"
#include "platform/platform.h"
#include "storage/files.h"

namespace fm {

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
constexpr std::string_view kHowToLeave = "[ Sysop: Esc ends the chat ]";
constexpr int kCallerFirstRow = 12;
constexpr int kCallerEndRow = 22;  // reaching it scrolls the caller's half
constexpr long kStatusBarSeconds = 60;
// How long a chat waits at most when nobody types before it looks at the
// line's carrier and the clock again.
constexpr int kChatWaitMilliseconds = 1000;

constexpr std::string_view kEraseLeft = "\b \b";

// A chat waits for a key from either side; the carrier and a stop end it.
DoorWaitFor ChatKey() {
  DoorWaitFor key;
  key.sysopKey = true;
  key.callerKey = key.carrier = HasRemoteCaller();
  key.stop = true;
  key.longestLook = kChatWaitMilliseconds;
  return key;
}

void WriteChar(std::uint8_t c) {
  char ch = static_cast<char>(c);
  DoorWrite(std::string_view(&ch, 1));
}

// Where the interrupted screen had its cursor and colour.
struct Interrupted {
  int column = 1;
  int row = 1;
  int foreground = 7;
  int background = 0;
};

Interrupted RememberCursorAndColour() {
  const Console& screen = Session().platform.Screen();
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

// Leaves InChat, and AnsiGraphics as the call had it, however the chat ends.
struct ChatScope {
  DoorSession& session;
  bool restoreNoAnsi = false;
  explicit ChatScope(DoorSession& callSession) : session(callSession) { session.chat.inChat = true; }
  ~ChatScope() {
    session.chat.inChat = false;
    if (restoreNoAnsi) session.info.AnsiGraphics = false;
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
  SplitScreenChat(DoorSession& session, const Interrupted& at) : session_(session), at_(at) {}

  void Run() {
    DrawFrame();
    Platform& platform = session_.platform;
    for (;;) {
      bool anyKey = false;
      if (platform.KeyPressed()) {
        anyKey = true;
        DoorGuardCarrier();
        DoorStatusBar(false);
        // ReadLocalKey rather than DoorGetKey: after a hot key DoorGetKey
        // would wait on and could hand the caller's next byte to the
        // sysop's side.
        std::uint8_t k = ReadLocalKey();
        if (k != 0 && k != kFormFeed && HandleKey(sysop_, k, true)) return;
      }
      if (HasRemoteCaller() && CallerKeyWaiting()) {
        anyKey = true;
        DoorGuardCarrier();
        DoorStatusBar(false);
        std::optional<std::uint8_t> k = ReadCallerKey();
        if (k && *k != kFormFeed) HandleKey(caller_, *k, false);
      }
      if (!anyKey && DoorWait(ChatKey()) != DoorWaitEnd::Ready) {
        DoorGuardCarrier();
        DoorGuardStop();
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
    // Only the sysop's Esc ends a chat; both sides are told so.
    DoorGotoXY(kScreenColumns - static_cast<int>(kHowToLeave.size()), kDividerRow);
    DoorWrite("[");
    DoorSetColor(kLightGreen, kBlack);
    DoorWrite(kHowToLeave.substr(1, kHowToLeave.size() - 2));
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
      session_.chat.inChat = false;
      RepaintBoth(session_.chat.chatScreen, at_);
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
      std::array<Cell, kScreenColumns> row{};
      SaveScreenRect(1, side.row, kScreenColumns, side.row, row);
      std::string line;
      for (int column = 1; column <= kLastTypedColumn; ++column)
        line.push_back(static_cast<char>(row[column - 1].character));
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

  DoorSession& session_;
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

void RunningTextChat(DoorSession& session, const Interrupted& at) {
  Platform& platform = session.platform;
  long noted = SteadySeconds();
  DoorSetColor(kChatBannerColour, kBlack);
  DoorWriteLine("");
  DoorWriteLine("Chat mode entered..........");
  DoorWriteLine(kHowToLeave);
  DoorWriteLine("");
  for (bool ended = false; !ended;) {
    DoorGuardCarrier(CarrierLossEnd::AtOnce);
    const long now = SteadySeconds();
    if (now - noted > kStatusBarSeconds) {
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
    if (!ended && HasRemoteCaller() && CallerKeyWaiting()) {
      anyKey = true;
      DoorSetColor(kCallerColour, kBlack);
      if (std::optional<std::uint8_t> k = ReadCallerKey()) RunningTextKey(*k, false);
    }
    if (!ended && !anyKey) {
      // Until a key, or until the status bar is due again.
      DoorWaitFor key = ChatKey();
      key.milliseconds = static_cast<long>((noted + kStatusBarSeconds + 1) * 1000 - SteadyMilliseconds());
      if (DoorWait(key) == DoorWaitEnd::Stopped) DoorEndProgram(0);
    }
  }
  session.chat.inChat = false;
  DoorSetColor(kChatBannerColour, kBlack);
  DoorWriteLine("");
  DoorWriteLine("Chat mode ended..........");
  platform.Delay(1000);
  RepaintBoth(session.chat.chatScreen, at);
}

}  // namespace

namespace {

// Visits the cells of a rectangle row by row, kept on the screen, with the
// index of each cell in a copy of `copySize` cells; stops where the copy
// is full.
template <typename CellAction>
void ForEachCopiedCell(int left, int top, int right, int bottom, std::size_t copySize, CellAction action) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kScreenColumns);
  bottom = std::min(bottom, kScreenRows);
  std::size_t at = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      if (at >= copySize) return;
      action(column, row, at++);
    }
  }
}

}  // namespace

void SaveScreenRect(int left, int top, int right, int bottom, std::span<Cell> buffer) {
  const Console& screen = Session().platform.Screen();
  ForEachCopiedCell(left, top, right, bottom, buffer.size(),
                    [&](int column, int row, std::size_t at) { buffer[at] = screen.At(column, row); });
}

void RestoreScreenRect(int left, int top, int right, int bottom, std::span<const Cell> buffer) {
  Console& screen = Session().platform.Screen();
  ForEachCopiedCell(left, top, right, bottom, buffer.size(),
                    [&](int column, int row, std::size_t at) { screen.Put(column, row, buffer[at]); });
}

void RepaintFromSaved(const ScreenCopy& copy) {
  // No colour counts as in force at the start, so the first cell always
  // gets its own colour, whatever it is.
  int last = -1;
  for (int row = 1; row <= kGameWindowBottom; ++row) {
    // The last row stops short of its end, so that nothing scrolls.
    int lastColumn = row == kGameWindowBottom ? kScreenColumns - 2 : kScreenColumns;
    for (int column = 1; column <= lastColumn; ++column) {
      const Cell& cell = copy[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
      if (Session().info.AnsiGraphics && cell.attr != last) {
        last = cell.attr;
        DoorWrite(AnsiColorSequence(cell.attr));
      }
      WriteChar(cell.character);
    }
  }
}

void ChatScrollHalf(int colour) {
  bool upper = colour == kSysopColour;
  int firstKept = upper ? 7 : 18;
  int top = upper ? 1 : kCallerFirstRow;
  std::array<Cell, kChatScrollRows * kScreenColumns> kept{};
  SaveScreenRect(1, firstKept, kScreenColumns, firstKept + kChatScrollRows - 1, kept);
  DoorGotoXY(1, top);
  for (int i = 0; i < 10; ++i) DoorWriteLine("\x1b[K");
  DoorGotoXY(1, top);
  DoorSetColor(colour, kBlack);
  for (const Cell& cell : kept) WriteChar(cell.character);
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
  const Console& screen = Session().platform.Screen();
  if (screen.WhereX() != kScreenColumns) {
    WriteChar(k);
    return;
  }
  int row = screen.window().top + screen.WhereY() - 1;
  std::array<Cell, kLastTypedColumn> copy{};
  SaveScreenRect(1, row, kLastTypedColumn, row, copy);
  int blank = 0;
  for (int column = kLastTypedColumn; column >= 1; --column) {
    if (copy[column - 1].character == kBlank) {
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
    WriteChar(copy[column - 1].character);
  WriteChar(k);
}

void DoorChat() {
  // Only the sysop can end a chat, so there is none without a sysop.
  DoorSession& session = Session();
  if (!session.platform.HasSysopTerminal()) return;
  ChatScope scope(session);
  Interrupted at = RememberCursorAndColour();
  SaveScreenRect(1, 1, kScreenColumns, kScreenRows, session.chat.chatScreen);
  if (session.info.AnsiGraphics) {
    SplitScreenChat(session, at).Run();
  } else if (DoorDetectAnsi()) {
    // The split screen needs cursor moves and colours on both sides; the
    // call goes on without ANSI afterwards, as the drop file said.
    session.info.AnsiGraphics = true;
    scope.restoreNoAnsi = true;
    SplitScreenChat(session, at).Run();
  } else {
    RunningTextChat(session, at);
  }
}

void DoorDosShell() {
  DoorSession& session = Session();
  Platform& platform = session.platform;
  if (!platform.HasSysopTerminal()) return;
  Console& screen = platform.Screen();
  Interrupted at = RememberCursorAndColour();
  SaveScreenRect(1, 1, kScreenColumns, kScreenRows, session.chat.shellScreen);
  DoorSetColor(kYellow, kBlack);
  DoorWriteLine("");
  DoorWriteLine("Your sysop has dropped to DOS.....");

  // Empty when it cannot be read; making it current again then fails.
  std::string directory = CurrentDirectory();

  screen.attr = 0x07;
  screen.ClearWindow();
  constexpr std::string_view kShellNotice = "Type exit to return to the door.....\r\n";
  for (char c : kShellNotice) screen.Write(static_cast<std::uint8_t>(c));
  platform.Flush();
  // The sysop's terminal leaves curses for the shell, so the notice is
  // shown there once more.
  platform.RunCommandInterpreter(kShellNotice);

  if (int error = ChangeDirectory(directory); error != 0) FileRunTimeError(error, directory, false);

  RestoreScreenRect(1, 1, kScreenColumns, kScreenRows, session.chat.shellScreen);
  screen.GotoXY(at.column, at.row);
  RepaintBoth(session.chat.shellScreen, at);
}

}  // namespace fm
