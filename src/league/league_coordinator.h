// The league coordinator's tools on the hub: members suspended, resumed
// and removed, players disqualified, the hall of fame corrected, and the
// quarantine emptied. Each change is made under league/run.lock, kept in
// league/state.json, written to the door's log, and published by the next
// league run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "league/league.h"

namespace fm::league {

enum class MemberChange { Suspend, Resume, Remove };

// A suspended member's files are refused (its sysop hears why) and its
// players are left out of the standings and the month's champion until it
// is resumed. Removing forgets what the hub holds of the board; its line in
// league.cfg is the tool's to take out.
bool ChangeMember(const LeagueConfig& config, const std::string& address, MemberChange change, const LogLine& log,
                  std::string& error);

// A player of a board (by its address and the name as the board sends it,
// letter case aside) left out of the standings and the month's champion,
// or (`undo`) taken in again. `inStandings` says whether the standings
// held now show the player.
bool DisqualifyPlayer(const LeagueConfig& config, const std::string& address, const std::string& name, bool undo,
                      const LogLine& log, bool& inStandings, std::string& error);

// Sets a month's entry of the league hall of fame to `champion`, or (none)
// clears it; `note` says what changed, as the status lists it.
bool CorrectHallOfFame(const LeagueConfig& config, const Month& month, const std::optional<Champion>& champion,
                       const LogLine& log, std::string& note, std::string& error);

// Removes every file of league/quarantine/ with its reason.
bool PurgeQuarantine(const LeagueConfig& config, const LogLine& log, std::size_t& removed, std::string& error);

}  // namespace fm::league
