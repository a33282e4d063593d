// What the caller's terminal shows, as far as the door's own output tells
// it, and the fewest bytes that bring it to what the door draws next.
//
// The door's output routines send whole colour sequences and a cursor move
// for every piece; the terminal keeps its colour and its cursor between
// sequences, and keeps what its cells show. So the door's stream for the
// caller passes through here: a colour is sent when a character needs it,
// and then only what changes; a cursor move only when something is drawn
// elsewhere, in the shortest form; a character only when its cell shows
// something else. What the terminal shows whenever the door waits is what
// the stream as given would have shown.
//
// Where the stream leaves what can be known for certain (a character in
// the last column, a line feed that may scroll, a sequence whose effect
// varies between terminals, a cursor report that some terminals echo),
// the bytes go out as they are and nothing is assumed until the next
// absolute cursor position.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fm {

namespace caller_screen {
inline constexpr int kColumns = 80;
// Every caller's terminal has at least 24 rows; how many more is not
// known, so a line feed on row 24 may scroll and row 25 may not exist.
inline constexpr int kRows = 24;

// The terminal's colours (ANSI digits 0-7, -1 for the terminal's default)
// and attributes.
struct Pen {
  std::int8_t fg = -1;
  std::int8_t bg = -1;
  bool bold = false;
  bool blink = false;
  bool operator==(const Pen&) const = default;
};

struct Cell {
  std::uint8_t character = ' ';
  Pen pen;
  bool known = false;
  bool operator==(const Cell&) const = default;
};

// The caller's terminal as the stream has drawn it.
struct CallerScreen {
  std::array<Cell, kColumns * kRows> cells{};
  // The terminal's cursor and pen, when known.
  bool cursorKnown = false;
  int column = 1, row = 1;
  bool penKnown = false;
  Pen pen;
  // Where the stream has put the cursor and the pen it has chosen, both
  // held back until something is drawn. Without a place (not located) the
  // stream goes out as it is. Without a chosen pen nothing of the colour
  // is held back: the terminal has the stream's colour, whatever it is.
  bool located = false;
  int wantColumn = 1, wantRow = 1;
  bool wantPenKnown = false;
  Pen wantPen;
  // After a byte that some terminals draw and others drop (the low control
  // range on a CP437 line), the cursor is on a known row between two
  // columns: drawing goes on unfollowed until a carriage return, and only
  // that row's cells from where it began are lost, unless the row may
  // have wrapped.
  bool drifting = false;
  int driftRow = 1, driftFrom = 1, driftFurthest = 1;
  // The part of a row already forgotten while drifting.
  int driftClearedRow = 0, driftClearedFrom = kColumns + 1;
  // Some cell is known (else forgetting them all is nothing to do).
  bool anyKnown = false;
  // Characters the stream has drawn in known cells and colours, held back
  // until the next wait and then sent row by row, only where what shows
  // changes: what is drawn over again before the wait never goes out.
  std::array<Cell, kColumns * kRows> held{};
  std::array<bool, kColumns * kRows> isHeld{};
  int heldFirstRow = kRows + 1, heldLastRow = 0;
  // The escape sequence being read, from its ESC on.
  std::string sequence;
  bool utf8 = false;
};

}  // namespace caller_screen

using CallerScreen = caller_screen::CallerScreen;

// Appends to `out` the bytes that make the terminal show what `text`
// would. `utf8`: the caller's terminal takes the low control range as
// glyphs (the bytes are translated after this).
void CallerScreenDraw(CallerScreen& screen, std::string_view text, bool utf8, std::string& out);
// Appends the cursor move still held back, so that the cursor stands where
// the stream left it (before every wait); with `pen`, the colour too (at
// the end of the call, for whatever the caller sees next).
void CallerScreenSettle(CallerScreen& screen, std::string& out, bool pen = false);
// Nothing is known of the terminal any more (the start of a call, bytes
// that went to the caller another way).
void CallerScreenForget(CallerScreen& screen);

}  // namespace fm
