/*
 * Acts on the sysop's extended keys as they are read, so that code asking for a key gets only
 * plain characters, or 0 when there is nothing to use.
 */
#include "door/hot_keys.h"

#include "door/chat.h"
#include "door/door.h"
#include "door/session.h"
#include "platform/platform.h"
#include "door/status_bar.h"

namespace fm {

namespace {

enum ScanCode : std::uint8_t {
  kAltD = 0x20,
  kF6 = 0x40,
  kF7 = 0x41,
  kF9 = 0x43,
  kF10 = 0x44,
  kHome = 0x47,
};

void ChangeMinutesAllowed(int delta) {
  DoorInfo& info = Session().info;
  info.MinutesAllowed = static_cast<std::int16_t>(info.MinutesAllowed + delta);
  DoorStatusBar(false);
  // The chat's screen is not the one the handler draws on.
  if (Session().timeChanged && !Session().chat.inChat) Session().timeChanged();
}

}  // namespace

void SetTimeChangedHandler(void (*handler)()) { Session().timeChanged = handler; }

std::uint8_t ReadLocalKey() {
  Platform& platform = Session().platform;
  const std::uint8_t key = platform.ReadKey();
  if (key != 0) return key;
  // An extended key arrives as 0 followed by its scan code. If no second byte waits, 0 falls
  // through to default instead of blocking in ReadKey.
  const std::uint8_t scan = platform.KeyPressed() ? platform.ReadKey() : 0;
  switch (scan) {
    case kAltD:
      DoorDosShell();
      break;
    case kF6:
      ChangeMinutesAllowed(-5);
      break;
    case kF7:
      ChangeMinutesAllowed(5);
      break;
    case kF9:
      // Needs no break, since DoorEndProgram throws.
      DoorEndProgram(0);
    case kF10:
      // Ignored during a chat, so chats do not nest.
      if (!Session().chat.inChat) DoorChat();
      break;
    case kHome:
      ToggleStatusBarHelp();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace fm
