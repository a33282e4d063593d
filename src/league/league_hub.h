// The hub's work in a run: its own snapshot held as a member's, the month
// closed and its champion crowned (and crowned again after a late
// snapshot), the boards' snapshots merged into standings, and the
// standings sent to every member that lacks them, and a notice to each
// member whose files were refused.
#pragma once

#include <string>

#include "league/keys.h"
#include "league/league_import.h"

namespace fm::league {

bool HubWork(const LeagueConfig& config, const Moment& clock, const LogLine& log, const SecretKey& key, State& state,
             RunReport& report, Fresh& fresh, const Refusals& refusals, std::string& error);

}  // namespace fm::league
