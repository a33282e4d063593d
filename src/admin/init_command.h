// flintmarlin-admin init: a door directory made ready for one BBS.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/drop_file_types.h"

namespace fm::admin {

// What one BBS needs from the door directory, as its page in docs/bbs/
// sets it up. Texts in `menuEntry` name @DOOR@ (the door's program),
// @DIR@ (the door directory), @CONFIG@ (the node configurations' path up
// to the node number), @NODECONFIG@ (the same named within the door
// directory, for a command line that enters it with --dir) and @SCRIPT@
// (the start script); `dropDirectory` names {node}.
struct BbsSetup {
  std::string_view name;  // as given to --bbs
  std::string_view title;
  DropFileType dropFileType;       // line 1 of each node's configuration
  std::string_view dropDirectory;  // line 2; empty: --drop-dir is needed
  std::string_view configPrefix;   // "sbbs-node": sbbs-node1.cfg, ...
  std::int32_t sysopLevel;         // the BBS's usual sysop level; 0 unknown
  // The BBS runs a script with the node number as its first word: init
  // writes one of this name (empty: none) that runs the door for it.
  std::string_view startScript;
  std::string_view menuEntry;
  // The longest command line the BBS keeps (0: no limit known), and the
  // command line's form in `menuEntry`.
  std::size_t longestCommand = 0;
  std::string_view command = {};
};

std::span<const BbsSetup> BbsSetups();

constexpr std::string_view kMenuEntryFileName = "menu-entry.txt";

// init [DIR] --bbs TYPE --nodes N (DIR by default /var/lib/flintmarlin/TYPE) [--sysop-level L]
// [--drop-dir PATTERN] [--door PATH] [--names real|alias] is InitCommand (commands.h).

// Where init asks for the sysop's level: a terminal's input, or nullptr
// (then the BBS's usual level is taken).
void SetQuestionInput(std::istream* in);
// The door's program that init names by default: the one installed beside
// the tool (its main knows where that is).
void SetDoorBesideTool(std::string path);

}  // namespace fm::admin
