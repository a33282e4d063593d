#include "door/output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "base/cp437.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::size_t kPendingEscapeCapacity = 255;

// The escape sequence collected so far. A character that finds it full is
// lost.
struct PendingEscape {
  std::array<std::uint8_t, kPendingEscapeCapacity> bytes{};
  std::size_t length = 0;

  void Clear() { length = 0; }
  void Append(std::uint8_t c) {
    if (length < kPendingEscapeCapacity) bytes[length++] = c;
  }
};

// The local interpreter's whole state. Which kind of byte comes next
// follows from what `pending` holds: nothing (Plain), ESC alone (Escape),
// ESC "[" (Bracket), or ESC "[" and more (Parameters).
struct AnsiInterpreter {
  PendingEscape pending;
  int savedColumn = 1;
  int savedRow = 1;
};
AnsiInterpreter ansi;
// The character set the caller's terminal takes.
Charset callerCharset = Charset::Cp437;

enum class AnsiState { Plain, Escape, Bracket, Parameters };

AnsiState CurrentState() {
  switch (ansi.pending.length) {
    case 0:
      return AnsiState::Plain;
    case 1:
      return AnsiState::Escape;
    case 2:
      return AnsiState::Bracket;
    default:
      return AnsiState::Parameters;
  }
}

Console& Screen() { return ThePlatform().Screen(); }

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

void PlainChar(std::uint8_t c) {
  Console& screen = Screen();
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
    case kEsc:
      ansi.pending.Append(kEsc);
      break;
    default:
      screen.Write(c);
      break;
  }
}

void EscapeChar(std::uint8_t c) {
  Console& screen = Screen();
  if (c == '[') {
    ansi.pending.Append(c);
    return;
  }
  screen.Write(kEsc);
  if (c == kEsc) return;  // the new ESC stays pending
  screen.Write(c);
  ansi.pending.Clear();
}

// The parameters of a finished sequence (what stands between ESC "[" and
// the final byte), read from the front.
class ParameterReader {
 public:
  ParameterReader(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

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
  ansi.savedColumn = Screen().WhereX();
  ansi.savedRow = Screen().WhereY();
}
void Rcp(ParameterReader&) { Screen().GotoXY(ansi.savedColumn, ansi.savedRow); }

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

void FinishSequence(std::uint8_t final) {
  ParameterReader params(ansi.pending.bytes.data() + 2, ansi.pending.length - 2);
  const Takes wanted = params.None() ? kBare : kWithParameters;
  for (const ControlFunction& function : kControlFunctions) {
    if (function.final == final && (function.takes & wanted)) function.run(params);
  }
  ansi.pending.Clear();
}

// After ESC "[" or some parameters: digits and ";" add to the parameters
// (a ";" right after the bracket ends the sequence), anything else ends it.
void SequenceChar(std::uint8_t c, bool bracketOnly) {
  if (IsDigit(c) || (c == ';' && !bracketOnly)) {
    ansi.pending.Append(c);
    return;
  }
  FinishSequence(c);
}

// Everything the door shows the caller passes here, so this is the one
// place where a UTF-8 caller's text is translated.
void SendIfRemote(std::string_view text) {
  if (doorInfo.BaudRate == 0) return;
  if (callerCharset != Charset::Utf8) {
    ComSendText(text);
    return;
  }
  static std::string translated;  // keeps its room from call to call
  translated.clear();
  AppendCp437ScreenAsUtf8(translated, text);
  ComSendText(translated);
}

}  // namespace

void LocalAnsiPutChar(std::uint8_t c) {
  switch (CurrentState()) {
    case AnsiState::Plain:
      PlainChar(c);
      break;
    case AnsiState::Escape:
      EscapeChar(c);
      break;
    case AnsiState::Bracket:
      SequenceChar(c, true);
      break;
    case AnsiState::Parameters:
      SequenceChar(c, false);
      break;
  }
}

void LocalAnsiWrite(std::string_view text) {
  for (char c : text) LocalAnsiPutChar(static_cast<std::uint8_t>(c));
}

void ComSendText(std::string_view text) {
  for (char c : text) ComSendByte(static_cast<std::uint8_t>(c));
}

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
  if (!doorInfo.AnsiGraphics) return;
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
  if (doorInfo.AnsiGraphics)
    DoorWrite("\x1b[2J\x1b[H");
  else
    DoorWrite("\f");
  DoorStatusBar(false);
}

void DoorGotoXY(int column, int row) {
  if (!doorInfo.AnsiGraphics) return;
  DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

Charset CallerCharset() { return callerCharset; }

void SetCallerCharset(Charset charset) { callerCharset = charset; }

void ResetDoorOutput() {
  ansi = AnsiInterpreter{};
  callerCharset = Charset::Cp437;
}

}  // namespace fm
