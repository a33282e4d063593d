// The session program's work on the system: one visitor's call, from the
// node's lock to the door's end.
#pragma once

#include <string_view>

#include "web/web_session.h"

namespace fm::web {

// Runs the door for the visitor named in `query` (websocketd's
// QUERY_STRING), the caller on this process's standard input and output;
// gives the exit code.
int RunVisitorCall(const SessionSettings& settings, std::string_view query);

}  // namespace fm::web
