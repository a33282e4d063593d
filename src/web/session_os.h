// The session program's work on the system: one visitor's call, from the
// node's lock to the door's end.
#pragma once

#include <string_view>

#include "web/web_session.h"

namespace fm::web {

// Logs the visitor in with the first line on standard input, then runs the
// door for them, the caller on this process's standard input and output;
// gives the exit code.
int RunVisitorCall(const SessionSettings& settings);

}  // namespace fm::web
