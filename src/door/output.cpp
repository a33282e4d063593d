#include "door/output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "door/caller_screen.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/session.h"
#include "base/cp437.h"
#include "door/status_bar.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr std::uint8_t kEsc = 27;

DoorOutput& Output() { return Session().output; }
Console& Screen() { return Session().platform.Screen(); }

// ANSI colour digit of a PC colour's low three bits; the table is its own
// inverse, so it also gives the PC colour of an ANSI digit.
constexpr std::array<std::uint8_t, 8> kAnsiDigit = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

int WindowWidth() {
  const Window& w = Screen().window();
  return w.right - w.left + 1;
}

int WindowHeight() {
  const Window& w = Screen().window();
  return w.bottom - w.top + 1;
}

// Moves the cursor by (dx, dy), stopping at the window's edges.
void MoveCursorBy(int dx, int dy) {
  Console& screen = Screen();
  int x = std::clamp(screen.WhereX() + dx, 1, WindowWidth());
  int y = std::clamp(screen.WhereY() + dy, 1, WindowHeight());
  screen.GotoXY(x, y);
}

// The bytes the console is given as they are outside a sequence (ESC
// begins one; PlainChar acts on the others itself).
bool WrittenAsIs(std::uint8_t c) {
  switch (c) {
    case 0:
    case 8:
    case 9:
    case 12:
    case kEsc:
    case 127:
      return false;
    default:
      return true;
  }
}

void PlainChar(std::uint8_t c) {
  Console& screen = Screen();
  if (WrittenAsIs(c)) {
    screen.Write(c);
    return;
  }
  switch (c) {
    case 0:
      break;
    case 8:
    case 127:
      if (screen.WhereX() > 1) {
        screen.Write(8);
        screen.Write(' ');
        screen.Write(8);
      }
      break;
    case 9:
      do {
        screen.Write(' ');
      } while ((screen.WhereX() - 1) % 8 != 0);
      break;
    case 12:
      screen.ClearWindow();
      break;
    default:
      screen.Write(c);
      break;
  }
}

// The parameters of a finished sequence (what stands between ESC "[" and
// the final byte), read from the front.
class ParameterReader {
 public:
  explicit ParameterReader(std::span<const std::uint8_t> bytes) : bytes_(bytes.data()), length_(bytes.size()) {}

  // ESC "[" and the final byte alone.
  bool None() const { return length_ == 0; }
  // The decimal digits at the front as a 16-bit unsigned value; none gives 0.
  int Number() {
    std::uint16_t value = 0;
    while (pos_ < length_ && IsDigit(bytes_[pos_])) {
      value = static_cast<std::uint16_t>(value * 10 + (bytes_[pos_] - '0'));
      ++pos_;
    }
    return value;
  }
  bool Take(std::uint8_t c) {
    if (pos_ < length_ && bytes_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AtDigit() const { return pos_ < length_ && IsDigit(bytes_[pos_]); }

 private:
  const std::uint8_t* bytes_;
  std::size_t length_;
  std::size_t pos_ = 0;
};

// The control functions, named as the ANSI standard names them. Without
// parameters a cursor move goes one cell and CUP goes home.
int MoveCount(ParameterReader& params) { return params.None() ? 1 : params.Number(); }

void Cup(ParameterReader& params) {
  if (params.None()) {
    Screen().GotoXY(1, 1);
    return;
  }
  int row = params.Number();
  if (params.Take(';')) {
    if (params.AtDigit()) {
      int column = params.Number();
      Screen().GotoXY(column, row);
    }
  } else {
    Screen().GotoXY(1, row);
  }
}
void Cuu(ParameterReader& params) { MoveCursorBy(0, -MoveCount(params)); }
void Cud(ParameterReader& params) { MoveCursorBy(0, MoveCount(params)); }
void Cuf(ParameterReader& params) { MoveCursorBy(MoveCount(params), 0); }
void Cub(ParameterReader& params) { MoveCursorBy(-MoveCount(params), 0); }
void Ed(ParameterReader& params) {
  if (params.Number() == 2) Screen().ClearWindow();
}
void El(ParameterReader&) { Screen().ClearToEndOfLine(); }
void Scp(ParameterReader&) {
  Output().savedColumn = Screen().WhereX();
  Output().savedRow = Screen().WhereY();
}
void Rcp(ParameterReader&) { Screen().GotoXY(Output().savedColumn, Output().savedRow); }

void ApplyGraphicRendition(int n) {
  std::uint8_t& attr = Screen().attr;
  if (n == 0) {
    attr = 0x07;
  } else if (n == 1) {
    attr |= 0x08;
  } else if (n == 5) {
    attr |= 0x80;
  } else if (n >= 30 && n <= 37) {
    attr = static_cast<std::uint8_t>((attr & ~0x07) | kAnsiDigit[n - 30]);
  } else if (n >= 40 && n <= 47) {
    attr = static_cast<std::uint8_t>((attr & ~0x70) | (kAnsiDigit[n - 40] << 4));
  }
}
void Sgr(ParameterReader& params) {
  do {
    ApplyGraphicRendition(params.Number());
  } while (params.Take(';'));
}

// Which sequences a final byte ends: bare (ESC "[" final), with
// parameters, or both. Any other sequence is dropped.
enum Takes { kBare = 1, kWithParameters = 2, kBoth = 3 };

struct ControlFunction {
  std::uint8_t final;
  Takes takes;
  void (*run)(ParameterReader&);
};

constexpr ControlFunction kControlFunctions[] = {
    {'H', kBoth, Cup}, {'F', kBoth, Cup}, {'A', kBoth, Cuu},          {'B', kBoth, Cud},
    {'C', kBoth, Cuf}, {'D', kBoth, Cub}, {'J', kWithParameters, Ed}, {'K', kBare, El},
    {'m', kWithParameters, Sgr}, {'s', kBare, Scp}, {'u', kBare, Rcp},
};

void Dispatch(std::uint8_t final, std::span<const std::uint8_t> parameters) {
  ParameterReader params(parameters);
  const Takes wanted = params.None() ? kBare : kWithParameters;
  for (const ControlFunction& function : kControlFunctions) {
    if (function.final != final) continue;
    if (function.takes & wanted) function.run(params);
    return;
  }
}

// To the caller, as the terminal's character set wants it. Everything the
// door shows the caller passes here, so this is the one place where a
// UTF-8 caller's text is translated.
void SendToCaller(std::string_view bytes) {
  if (Output().charset != Charset::Utf8) {
    ComSendText(bytes);
    return;
  }
  std::string translated;  // its own: a wait inside ComSendText may send a cursor move
  AppendCp437ScreenAsUtf8(translated, bytes);
  ComSendText(translated);
}

// Before every wait: the cursor move held back goes out.
void SettleCallerScreen() {
  if (!currentSession || !HasRemoteCaller()) return;
  std::string move;
  CallerScreenSettle(Output().callerScreen, move);
  if (!move.empty()) SendToCaller(move);
}

// With ANSI the caller gets only what changes on the screen (see
// caller_screen.h); without it the text as it is.
void SendIfRemote(std::string_view text) {
  if (!HasRemoteCaller()) return;
  DoorOutput& output = Output();
  if (!Session().info.AnsiGraphics || output.charset == Charset::Auto) {
    CallerScreenForget(output.callerScreen);
    SendToCaller(text);
    return;
  }
  std::string reduced;
  reduced.swap(output.reduced);  // keeps its room from call to call
  reduced.clear();
  CallerScreenDraw(output.callerScreen, text, output.charset == Charset::Utf8, reduced);
  Session().platform.SetFlushHook(SettleCallerScreen);
  SendToCaller(reduced);
  reduced.swap(output.reduced);
}

}  // namespace

void LocalAnsiPutChar(std::uint8_t c) {
  AnsiParser& parser = Output().parser;
  const AnsiParser::Step step = parser.Feed(c);
  switch (step.action) {
    case AnsiParser::Action::None:
      break;
    case AnsiParser::Action::Show:
      PlainChar(step.byte);
      break;
    case AnsiParser::Action::ShowEscape:
      Screen().Write(kEsc);
      break;
    case AnsiParser::Action::ShowEscapeAnd:
      Screen().Write(kEsc);
      Screen().Write(step.byte);
      break;
    case AnsiParser::Action::Dispatch:
      Dispatch(step.byte, parser.Parameters());
      break;
  }
}

void LocalAnsiWrite(std::string_view text) {
  const AnsiParser& parser = Output().parser;
  std::size_t i = 0;
  while (i < text.size()) {
    // Outside a sequence the parser is asked only where it could say
    // something else than the console: the runs between go to it whole.
    if (parser.state() != AnsiParser::State::Ground) {
      LocalAnsiPutChar(static_cast<std::uint8_t>(text[i++]));
      continue;
    }
    std::size_t run = i;
    while (run < text.size() && WrittenAsIs(static_cast<std::uint8_t>(text[run]))) ++run;
    if (run > i) {
      Screen().Write(text.substr(i, run - i));
      i = run;
      continue;
    }
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c != kEsc) {
      PlainChar(c);
      ++i;
      continue;
    }
    const AnsiParser::WholeSequence sequence = AnsiParser::SequenceAtFront(text.substr(i));
    if (sequence.length == 0) {
      LocalAnsiPutChar(static_cast<std::uint8_t>(text[i++]));
      continue;
    }
    Dispatch(sequence.final, {reinterpret_cast<const std::uint8_t*>(sequence.parameters.data()),
                              sequence.parameters.size()});
    i += sequence.length;
  }
}

void ComSendText(std::string_view text) { ComSendBytes(text); }

void DoorWrite(std::string_view text) {
  LocalAnsiWrite(text);
  SendIfRemote(text);
}

void DoorWriteLine(std::string_view text) {
  DoorWrite(text);
  const std::uint8_t remembered = Screen().attr;
  DoorSetColor(kLightGrey, kBlack);
  LocalAnsiWrite("\r\n");
  SendIfRemote("\r\n");
  DoorSetColor(remembered & 15, remembered >> 4);
}

std::string AnsiColorSequence(std::uint8_t colourByte) {
  std::string s = "\x1b[0";
  if (colourByte & 0x80) s += ";5";
  if (colourByte & 0x08) s += ";1";
  s += ";3";
  s += static_cast<char>('0' + kAnsiDigit[colourByte & 7]);
  s += ";4";
  s += static_cast<char>('0' + kAnsiDigit[(colourByte >> 4) & 7]);
  s += 'm';
  return s;
}

void DoorSetColor(int foreground, int background) {
  if (!Session().info.AnsiGraphics) return;
  const auto colourByte = static_cast<std::uint8_t>(((background & 15) << 4) | (foreground & 15));
  const std::string s = AnsiColorSequence(colourByte);
  LocalAnsiWrite(s);
  SendIfRemote(s);
}

int DoorGetForeground() { return Screen().attr & 15; }

int DoorGetBackground() { return Screen().attr >> 4; }

void DoorClearScreen() {
  // ANSI.SYS homes the cursor on ESC[2J, a VT100 does not: the home that
  // follows makes every caller's screen start at row 1, column 1.
  if (Session().info.AnsiGraphics)
    DoorWrite("\x1b[2J\x1b[H");
  else
    DoorWrite("\f");
  DoorStatusBar(false);
}

void DoorGotoXY(int column, int row) {
  if (!Session().info.AnsiGraphics) return;
  DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

Charset CallerCharset() { return Output().charset; }

void SetCallerCharset(Charset charset) { Output().charset = charset; }

void SettleCallerOutput() {
  if (!HasRemoteCaller()) return;
  std::string held;
  CallerScreenSettle(Output().callerScreen, held, true);
  if (!held.empty()) SendToCaller(held);
}

void ForgetCallerScreen() { CallerScreenForget(Output().callerScreen); }

}  // namespace fm
