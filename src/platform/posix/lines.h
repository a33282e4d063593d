// The Linux implementations of the caller's line: standard input and
// output, an inherited descriptor, a TCP connection, a serial device, each
// optionally behind a telnet filter.
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"

namespace fm {

// Opens the line that `spec` names. Null with a message in `error` when it
// cannot be opened, and for Kind::None (no caller; `error` stays empty).
// Destroying the Line restores terminal modes it changed and closes what it
// opened; an inherited descriptor (STDIO, FD:n) stays open for the BBS.
std::unique_ptr<Line> OpenLine(const CallerLineSpec& spec, std::string& error);

// Notes which descriptors the door inherited. Called before the door opens
// anything of its own, so that FD:n or a DOOR32.SYS handle naming one of
// the door's own descriptors is not taken for the caller's line.
void NoteInheritedDescriptors();
// Takes every open descriptor for an inherited one again (tests).
void ForgetInheritedDescriptors();
// True when `fd` names an open descriptor that the door inherited (any open
// one when nothing was noted).
bool DescriptorIsOpen(int fd);
// True when `fd` is a terminal (a tty or a pseudo-terminal).
bool DescriptorIsTerminal(int fd);

}  // namespace fm
