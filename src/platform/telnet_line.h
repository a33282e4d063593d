// Enough telnet for a door: at the start it offers to echo and to suppress
// go-ahead (character at a time for a plain telnet client); what the caller
// sends loses its IAC sequences (options are refused politely, except the
// few a door's line wants), IAC IAC is the data byte 255, CR NUL and CR LF
// are one CR; a data byte 255 sent to the caller goes out as IAC IAC.
#pragma once

#include <memory>

#include "platform/line.h"

namespace fm {

std::unique_ptr<Line> MakeTelnetLine(std::unique_ptr<Line> inner);

}  // namespace fm
