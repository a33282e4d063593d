/*
 * Stores the session pointer without owning it, and aborts when none is set.
 */
#include "door/session.h"

#include <cstdio>
#include <cstdlib>

namespace fm {

void SetSession(DoorSession* session) { currentSession = session; }

void NoSession() {
  std::fputs("The door runtime was used before its session was made.\n", stderr);
  std::abort();
}

}  // namespace fm
