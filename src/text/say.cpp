#include "text/say.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/ascii.h"
#include "base/counted_string.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr char kSmallSquare = static_cast<char>(0xFE);
constexpr int kPauseWidth = 13;

char UpperCase(std::uint8_t key) {
  return AsciiUpper(static_cast<char>(key));
}

// text repeated n times, joined into one text of at most 255 characters.
std::string Repeated(std::string_view text, int n) {
  std::string joined;
  if (text.empty()) return joined;
  for (int i = 0; i < n && joined.size() < kTextCapacity; ++i) joined += text;
  return Cut(joined);
}

}  // namespace

void Say(std::string_view text) { DoorWrite(text); }

void SayLine(std::string_view text) { DoorWriteLine(text); }

void SayBlankLine() { DoorWriteLine(""); }

void SayBlankLines(int n) {
  for (int i = 0; i < n; ++i) SayBlankLine();
}

void SayRepeat(std::string_view text, int n) { Say(Repeated(text, n)); }

void SayLineRepeat(std::string_view text, int n) { SayLine(Repeated(text, n)); }

void ScreenReset() {
  DoorSetColor(kWhite, kBlack);
  DoorClearScreen();
}

void CursorTo(int column, int row) { DoorGotoXY(column, row); }

std::uint8_t PauseKey() {
  const int column = Session().platform.Screen().WhereX();
  const int row = Session().platform.Screen().WhereY();
  const std::string square(1, kSmallSquare);
  if (Session().info.AnsiGraphics) {
    struct Piece {
      std::string text;
      PcColour colour;
    };
    const Piece pieces[] = {{"[", kRed},      {square, kWhite}, {"] ", kRed}, {"PAUSE", kBlue},
                            {" [", kRed},     {square, kWhite}, {"]", kRed}};
    for (const Piece& piece : pieces) {
      DoorSetColor(piece.colour, kBlack);
      Say(piece.text);
    }
  } else {
    Say("[" + square + "] PAUSE [" + square + "]");
  }
  DoorSetColor(kBlack, kBlack);
  CursorTo(column, row);
  const std::uint8_t key = DoorGetKey();
  SayLineRepeat(" ", kPauseWidth);
  DoorSetColor(kWhite, kBlack);
  return key;
}

std::string EditLine(int maxLength, bool keepCase) {
  // The text has a capacity of 255 whatever the caller asks for.
  const std::size_t limit = static_cast<std::size_t>(std::clamp(maxLength, 0, static_cast<int>(kTextCapacity)));
  std::string text;
  for (;;) {
    std::uint8_t key = DoorGetKey();
    if (!keepCase) key = static_cast<std::uint8_t>(UpperCase(key));
    if (key >= 32 && key <= 126) {
      if (text.size() < limit) {
        text += static_cast<char>(key);
        Say(std::string(1, static_cast<char>(key)));
      }
    } else if (key == 8) {
      if (!text.empty()) {
        Say("\b \b");
        text.pop_back();
      }
    } else if (key == 21 || key == 24) {
      while (!text.empty()) {
        text.pop_back();
        Say("\b \b");
      }
    } else if (key == 13 || key == 14) {
      break;
    }
  }
  SayBlankLine();
  return text;
}

std::string InputLine(int maxLength) { return EditLine(maxLength, true); }

char GetHotKey(std::string_view allowed) {
  for (;;) {
    const char key = UpperCase(DoorGetKey());
    if (allowed.find(key) != std::string_view::npos) return key;
  }
}

}  // namespace fm
