// The sysop's chat and command shell.
#pragma once

namespace fm {

extern bool InChat;
void DoorChat();
void DoorDosShell();

}  // namespace fm
