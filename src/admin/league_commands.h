// The tool's league commands: league_commands.cpp has a board's own (init,
// keys, run, status, reset), league_coordinator_commands.cpp the hub
// coordinator's tools. What both use is here.
#pragma once

#include <string>

#include "admin/commands.h"
#include "league/league.h"

namespace fm::admin {

league::Moment Now();
std::string MonthText(const league::Month& m);
// league.cfg as the league reads it; false with the complaint made.
bool LoadConfig(const CommandContext& io, league::LeagueConfig& config, int& code, bool logFailure = false);
// Rewrites league.cfg with `line` added (or, with `replacing`, in place of
// the lines that begin with those words; `line` empty adds none), checked
// before it is written.
int ChangeConfig(const CommandContext& io, const std::string& line, const std::string& replacing);

Command LeagueSuspend;       // suspend BOARD
Command LeagueResume;        // resume BOARD
Command LeagueRemoveMember;  // remove-member BOARD
Command LeagueDisqualify;    // disqualify [--undo] BOARD NAME
Command LeagueHallOfFame;    // hall-of-fame set YYYY-MM TAG NAME SCORE | clear YYYY-MM
Command LeagueQuarantine;    // quarantine purge
Command LeagueSet;           // set rolls-per-day|jackpot-limit N|any

}  // namespace fm::admin
