// The BBS types line 1 of a node's configuration names, each standing for
// the drop file that BBS writes: the door reads them, the sysop's tool's
// init writes them, so both take the names from here.
#pragma once

#include <array>
#include <string_view>

namespace fm {

enum class DropFileType { Gap, Pcb, Sf, Rbbs, Wc, Tribbs, Wwiv, Door32 };

struct DropFileTypeName {
  DropFileType type;
  std::string_view name;  // as line 1 gives it (in capitals; the door takes any case)
};

inline constexpr std::array<DropFileTypeName, 8> kDropFileTypeNames = {{
    {DropFileType::Gap, "GAP"},  // DOOR.SYS
    {DropFileType::Pcb, "PCB"},  // PCBOARD.SYS and USERS
    {DropFileType::Sf, "SF"},    // SFDOORS.DAT
    {DropFileType::Rbbs, "RBBS"},  // DORINFO1.DEF
    {DropFileType::Wc, "WC"},      // CALLINFO.BBS
    {DropFileType::Tribbs, "TRIBBS"},  // TRIBBS.SYS
    {DropFileType::Wwiv, "WWIV"},      // CHAIN.TXT
    {DropFileType::Door32, "DOOR32"},  // DOOR32.SYS
}};

constexpr std::string_view NameOf(DropFileType type) {
  for (const DropFileTypeName& row : kDropFileTypeNames) {
    if (row.type == type) return row.name;
  }
  return {};
}

}  // namespace fm
