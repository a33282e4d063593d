// One call's door runtime: the caller and the line as start-up found them,
// and everything the door keeps for the length of the call (the serial
// port, the local ANSI interpreter, the caller's key decoder, the status
// bar, the chat's screens). The program makes one for its call, a test one
// for each test; the door's operations reach it through Session().
#pragma once

#include <optional>

#include "door/caller_keys.h"
#include "door/chat.h"
#include "door/com.h"
#include "door/door.h"
#include "door/output.h"
#include "door/status_bar.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "storage/files.h"

namespace fm {

struct DoorSession {
  explicit DoorSession(Platform& platformInUse) : platform(platformInUse) {}
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // A caller is on the line; without one (a local logon) nothing goes to
  // the line and nothing is read from it.
  bool HasRemoteCaller() const { return info.BaudRate != 0; }

  Platform& platform;
  DoorInfo info;
  long startSecond = 0;    // on the steady clock (SteadySeconds), noted by DoorStart
  bool exitArmed = false;  // DoorStart has run: DoorExit has work to do
  // The line a DOOR32.SYS named, when it named one.
  std::optional<CallerLineSpec> door32Line;
  SerialPort port;
  DoorOutput output;
  CallerKeys callerKeys;
  StatusBar statusBar;
  // After the sysop's F6 or F7: draws the time left anew where a screen
  // shows it (the play board while it waits); null for none.
  void (*timeChanged)() = nullptr;
  ChatState chat;
  // The drop file's name as last found (looked up to check it, then to
  // read it).
  DosNameCache dosNames;
};

// The call's session; installed once by the program (or a test's fixture).
void SetSession(DoorSession* session);
[[noreturn]] void NoSession();
inline DoorSession* currentSession = nullptr;
inline DoorSession& Session() {
  if (!currentSession) NoSession();
  return *currentSession;
}

inline bool HasRemoteCaller() { return Session().HasRemoteCaller(); }

}  // namespace fm
