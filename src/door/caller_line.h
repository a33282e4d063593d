// Where the caller is, from line 3 of the configuration file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/host_system.h"
#include "platform/line.h"

namespace fm {

// On Windows, line 3 may name a serial port as Windows does (COM1, com2:,
// \\.\COM12); elsewhere such a word is free text, as it always was.
CallerLineSpec CallerLineFromConfig(std::string_view line3, HostSystem host = kHostSystem);

// The port a Windows name means, as COMn (n from 1 to 256, no leading
// zero), in any letter case, with DOOR.SYS's colon after it or the device
// prefix \\.\ before it; nullopt for any other text.
std::optional<std::string> WindowsComPortName(std::string_view text);

}  // namespace fm
