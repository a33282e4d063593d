// Placeholder until the chat and shell land.
#include "door/chat.h"

namespace fm {

bool InChat = false;
void DoorChat() {}
void DoorDosShell() {}

}  // namespace fm
