// The session program's work on the system: one visitor's call, from the
// node's lock to the door's end; and the login checker.
#pragma once

#include <string>
#include <string_view>

#include "web/web_session.h"

namespace fm::web {

// Runs the door for the visitor the checker admitted, the caller on this
// process's standard input and output; gives the exit code.
int RunVisitorCall(const SessionSettings& settings);

// Answers login requests on standard input until it ends.
int RunLoginChecker(const SessionSettings& settings);

// A line about a failure for the server's log (standard error).
void Complain(const std::string& text);

}  // namespace fm::web
