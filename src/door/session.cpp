#include "door/session.h"

#include <cstdio>
#include <cstdlib>

namespace fm {

namespace {
DoorSession* current = nullptr;
}

DoorSession& Session() {
  if (!current) {
    std::fputs("The door runtime was used before its session was made.\n", stderr);
    std::abort();
  }
  return *current;
}

void SetSession(DoorSession* session) { current = session; }

bool HasRemoteCaller() { return Session().HasRemoteCaller(); }

}  // namespace fm
