// The drop-file formats read from bytes in memory, apart from finding and
// opening the files, so that every format can be checked (and fuzzed) on
// its own. Each parser fills the DoorInfo fields its format carries and
// gives false when a read failed, after filling the fields before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/door.h"

namespace fm {

bool ParseDoorSys(std::string_view content, DoorInfo& info);
bool ParseDorinfoDef(std::string_view content, DoorInfo& info);
bool ParseCallinfoBbs(std::string_view content, DoorInfo& info);
bool ParseSfdoorsDat(std::string_view content, DoorInfo& info);
bool ParseChainTxt(std::string_view content, DoorInfo& info);
bool ParseTribbsSys(std::string_view content, DoorInfo& info);

// DOOR32.SYS: comm type (0 local, 1 serial, 2 telnet) and descriptor of
// its first two lines, besides the caller's fields.
struct Door32Line {
  int commType = 0;
  int descriptor = -1;
};
bool ParseDoor32Sys(std::string_view content, DoorInfo& info, Door32Line& line);

// PCBOARD.SYS is one 128-byte record; the caller's data in USERS is a
// 400-byte record whose number (counted from 1) the first record holds.
constexpr std::size_t kPcboardRecordSize = 128;
constexpr std::size_t kUsersRecordSize = 400;
std::int16_t PcboardUsersRecordNumber(std::span<const std::uint8_t, kPcboardRecordSize> pcboard);
void ApplyPcboardRecords(std::span<const std::uint8_t, kPcboardRecordSize> pcboard,
                         std::span<const std::uint8_t, kUsersRecordSize> user, DoorInfo& info);

// Blanks off both ends.
void TrimBlanks(std::string& text);

}  // namespace fm
