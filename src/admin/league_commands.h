// The tool's league commands: init, keygen, add-member, trust-hub, run,
// status and reset, on league.cfg and the league/ folder of the door's
// directory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fm::admin {

// `args` are the words after "league"; exit codes as the tool's.
int RunLeagueCommand(const std::vector<std::string>& args, bool json, std::ostream& out, std::ostream& err);

}  // namespace fm::admin
