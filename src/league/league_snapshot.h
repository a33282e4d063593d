// This board's snapshot (its players as its data files hold them), made
// signed and sent: a member's to its hub, with the final snapshot of a
// month its rollover ended.
#pragma once

#include <string>

#include "league/keys.h"
#include "league/league_state.h"

namespace fm::league {

// The month this board's data files are in.
Month DataMonth(const Moment& clock);
// Control bytes shown as '?'.
std::string Printable(std::string_view text);
// This board's game settings that its snapshots carry.
GameRules ThisBoardsRules();
// What a refused snapshot said (its data digest in hex and the settings
// it was refused for), so that the same is not sent again at every run.
std::string RefusedKey(const std::string& data, const GameRules& rules);
Header NewHeader(const LeagueConfig& config, const State& state, FileKind kind, const Moment& clock);
std::string SignedFile(std::string signedPart, const SecretKey& key);
// Puts a file into an outbox, in place of older files of its kind there:
// its bytes, or (`bytes` empty) the file at `from`.
// `keep` names a file that stays all the same (a month's final snapshot).
bool Send(const std::string& box, const std::string& name, const std::string& bytes, const char* extension,
          RunReport& report, std::string& error, const std::string& from = {}, const std::string& keep = {});
// Keeps this board's snapshot as sent (league/own/), the newest
// kOwnSnapshotsKept of them.
void KeepOwnSnapshot(const std::string& dataHex, const std::string& bytes);
bool MemberExport(const LeagueConfig& config, const Moment& clock, const SecretKey& key, State& state,
                  RunReport& report, std::string& error);

}  // namespace fm::league
