// Taking what arrived in the inbound: each league file read, judged by the
// league's rules for this board's role, and taken, found to change nothing,
// or set aside in the quarantine with its reason.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "league/league_state.h"

namespace fm::league {

// A snapshot taken in this run: its header, and whether it says anything
// new (not the data of the board's month the hub holds already).
struct TakenSnapshot {
  Header header;
  bool news = true;
};
// The snapshots taken in this run, by the path they are kept at.
using Fresh = std::map<std::string, TakenSnapshot>;

// The hub: the member files refused in this run, "NAME: reason", by the
// member's address, for the notices that tell each member why.
using Refusals = std::map<std::string, std::vector<std::string>>;

void ImportInbound(const LeagueConfig& config, std::vector<std::string> names, const Moment& clock,
                   const LogLine& log, State& state, RunReport& report, Fresh& fresh, Refusals& refusals);

}  // namespace fm::league
