// The caller's character set settled at start-up, by asking the terminal
// where the sysop left it to the door.
#pragma once

#include <cstdint>
#include <optional>

#include "door/output.h"

namespace fm {

// cp437 and utf-8 are taken as given. Auto asks a remote caller with ANSI:
// CR, U+2591 in UTF-8 and a cursor position request; a report of column 2
// means the terminal decoded one character: UTF-8. No report begun within
// a second, or any other column: CP437 (a report begun is read whole). The probe is erased again. Without
// ANSI or on a local logon nothing is asked: CP437.
void DoorSettleCharset(Charset requested);

// Reads a cursor position report out of a byte stream, skipping whatever
// comes before it: ESC [ row ; column R, with the 8-bit CSI (0x9B) in place
// of ESC [, or the DEC form ESC [ ? row ; column ; page R.
class CursorReportReader {
 public:
  // The column once a whole report has come.
  std::optional<int> Feed(std::uint8_t byte);
  // Part of a report has come (its ESC at least), not yet its end.
  bool InReport() const { return state_ != State::Searching; }

 private:
  void Begin();

  enum class State { Searching, Escape, Start, Row, Column, Page } state_ = State::Searching;
  int row_ = 0;
  int column_ = 0;
  int page_ = 0;
};

}  // namespace fm
