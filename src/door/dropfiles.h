// The drop-file readers: each reads its file from DoorInfo's DropFileDir
// into DoorInfo, and reports its own fatal errors.
#pragma once

#include <string>
#include <string_view>

#include "door/door.h"
#include "platform/line.h"

namespace fm {

// Reads the drop file of a BBS type (configuration line 1 in upper case:
// GAP, PCB, SF, RBBS, WC, TRIBBS, WWIV or DOOR32) into DoorInfo; false,
// reading nothing, when no type has that name.
bool ReadDropFileOf(std::string_view bbsType);
// PCB: the records of PCBOARD.SYS and USERS.
void ReadPcboardSys();
// Names that a BBS wrote in UTF-8 (well-formed and not plain ASCII) as the
// game keeps every text, in CP437, one byte a character, so that a name is
// cut at whole characters; a CP437 name stays as it is.
void TakeUtf8Names(DoorInfo& info);
// Whether a name has anything but blanks and control characters in it: a
// name without is refused, at the local logon and in a drop file alike.
bool NamesSomeone(std::string_view name);

// True when the file (a DOS name) opens for reading as a regular file.
bool DropFileExists(std::string_view dosName);

// The caller's line for a call on a drop file's data: the descriptor that
// DOOR32.SYS named (comm type 1 or 2) when it is open in the door, else
// `configured` (line 3 of the configuration file). On a line, a
// ComPortNumber outside 1-4 counts as 1 and a BaudRate of 0 as 38,400,
// since today's BBSes write port 0 for the doors they run on standard input
// and output; with no line (LOCAL) the call is a local logon on the drop
// file's data: BaudRate and ComPortNumber become 0.
CallerLineSpec CallerLineForDropFileCall(const CallerLineSpec& configured);

}  // namespace fm
