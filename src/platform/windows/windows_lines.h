// The caller's line on Windows: an inherited socket (DOOR32.SYS comm type
// 2) or serial handle (comm type 1), standard input and output, or a TCP
// connection the door makes. The bytes are read by a thread of the line's
// own, blocked in recv or ReadFile, which sets an event when something has
// arrived: the door waits on that event beside the console and a deadline.
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"

namespace fm {

struct WindowsLine {
  std::unique_ptr<Line> line;
  // Signalled while bytes wait or the caller has gone (a HANDLE the line
  // owns).
  void* readable = nullptr;
};

// Opens the line that `spec` names (a Kind::Descriptor is a handle value
// the door inherited). No line, with a message in `error`, when it cannot
// be opened, and for Kind::None.
WindowsLine OpenWindowsLine(const CallerLineSpec& spec, std::string& error);

}  // namespace fm
