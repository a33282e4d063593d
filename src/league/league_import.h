// Taking what arrived in the inbound: each league file read, judged by the
// league's rules for this board's role, and taken, found to change nothing,
// or set aside in the quarantine with its reason.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "league/league_state.h"

namespace fm::league {

// A snapshot as kept: its header and its whole signed file.
struct KeptSnapshot {
  Header header;
  std::string bytes;
};
// The snapshots taken in this run, by the path they are kept at, so that
// the merge need not read them again.
using Fresh = std::map<std::string, KeptSnapshot>;

void ImportInbound(const LeagueConfig& config, std::vector<std::string> names, const Moment& clock,
                   const LogLine& log, State& state, RunReport& report, Fresh& fresh);

}  // namespace fm::league
