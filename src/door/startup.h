// Door start-up: command line, configuration file, drop file or local
// logon, the caller's line, the screen; and the exit procedure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fm {

// args[0] is the program's name, as in main's argv.
void DoorStart(const std::vector<std::string>& args);
void ReadDoorConfig(const std::vector<std::string>& args);
// Runs once whatever ends the program; later calls do nothing.
void DoorExit();
// Disarms DoorExit, as before DoorStart.
std::string DoorUpperCase(std::string_view text);

// Two BEL characters, 0xFE and the text, on the sysop's console only; then
// the program ends with exit code 0.
[[noreturn]] void DoorFatalError(std::string_view textAfterSquare);

}  // namespace fm
