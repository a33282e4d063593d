// The sysop's log, flintmarlin.log in the door's directory, as the door and
// the sysop's tool both write it: its name, the stamp in front of every
// line and how a line's text is made safe to show.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"

namespace fm {

inline constexpr std::string_view kLogFileName = "flintmarlin.log";

// "2027-01-03 17:45:09 ": the date and the time a line starts with.
std::string LogStamp(const CalendarDate& date, const TimeOfDay& time);

// CP437 text as one line of UTF-8 for standard error or a log: ASCII, BEL
// and TAB as themselves, every other byte (the control bytes, CR and LF
// within the line, ESC) as its glyph, so that nothing in a line can steer
// a terminal. A CR or LF at the end is dropped; the line ends in "\n".
std::string LogText(std::string_view cp437);

// A line for the log file: LogText without BEL.
std::string LogFileText(std::string_view cp437);

}  // namespace fm
