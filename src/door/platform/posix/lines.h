// The Linux implementations of the caller's line: standard input and
// output, an inherited descriptor, a TCP connection, a serial device, each
// optionally behind a telnet filter.
#pragma once

#include <memory>
#include <string>

#include "door/platform/line.h"

namespace fm {

// Opens the line that `spec` names. Null with a message in `error` when it
// cannot be opened, and for Kind::None (no caller; `error` stays empty).
// Destroying the Line restores terminal modes it changed and closes what it
// opened; an inherited descriptor (STDIO, FD:n) stays open for the BBS.
std::unique_ptr<Line> OpenLine(const CallerLineSpec& spec, std::string& error);

// True when `fd` names an open descriptor of this process.
bool DescriptorIsOpen(int fd);

}  // namespace fm
