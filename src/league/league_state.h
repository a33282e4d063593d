// A board's own record of the league, league/state.json (its epoch and
// sequences, what it last sent, on the hub what each board last sent and
// the hall of fame), and the names and folders every part of a run uses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"  // the version every league file carries
#include "league/league.h"


namespace fm::league {

// How long a run waits for another run's league/run.lock.
constexpr int kRunLockWaitMilliseconds = 120'000;

struct BoardRecord {
  std::uint32_t epoch = 0;
  std::uint32_t sequence = 0;
  std::int64_t heard = 0;
  std::string version;
  std::uint32_t acked = 0;  // the newest standings it says it has taken
  Month month;
  std::int64_t time = 0;    // the sender's time in the snapshot held (0: not known)
  bool hasRules = false;    // the game settings its snapshot held states
  GameRules rules;
  std::string data;         // DataDigest (hex) of the snapshot held of `month` (empty: not known)
};

// A player the coordinator left out: the board's address and the name as
// the board sends it.
struct Disqualified {
  std::string board;
  std::string name;
  bool operator==(const Disqualified&) const = default;
};

struct State {
  std::uint32_t epoch = 1;
  std::uint32_t sequence = 0;        // of this board's own snapshots
  std::string sentDigest;            // DataDigest of the last snapshot sent (hex)
  std::uint32_t standingsSequence = 0;  // the newest standings held
  std::uint32_t acked = 0;              // a member: the standings its last snapshot named
  std::int64_t lastSent = 0;            // a member: when its last snapshot went out
  Month sentMonth;                      // a member: the month of its last snapshot
  Month finalMonth;                     // a member: the last month whose final snapshot went out
  std::string finalName;                // a member: that snapshot's file, kept in the outbox until sent
  std::int64_t standingsTime = 0;       // the time in the newest standings (on the hub, when it published them)
  std::string configDigest;             // the hub: of what league.cfg says that the standings show, when merged last
  std::string publishFailure;           // the hub: why its last try to publish failed (empty: it did not)
  std::int64_t publishFailedAt = 0;     // when
  // The hub's alone.
  std::string standingsDigest;
  Month openMonth;
  Month closedMonth;           // the month closed last
  std::int64_t closedAt = 0;   // when
  std::vector<std::string> notes;  // the hall of fame's corrections, newest last
  std::vector<Champion> hallOfFame;
  std::map<std::string, BoardRecord> boards;
  // The coordinator's: members whose files are refused and left out, and
  // players left out of the standings and the champion.
  std::vector<std::string> suspended;       // addresses
  std::vector<Disqualified> disqualified;
  std::uint32_t noticeSequence = 0;         // of the hub's notices (a member: of the one held)
  // A member's: the newest notice of the hub, its time and its lines.
  std::int64_t noticeTime = 0;
  std::vector<std::string> notices;
  std::string refusedKey;  // RefusedKey of its last snapshot, when a notice named it
  // Files of other leagues in the inbound, with when a run first saw each.
  std::map<std::string, std::int64_t> otherLeague;
};

// Under league/run.lock: the state loaded, `change` made to it, and saved
// when the change holds. `hubWork`, when given, names what only the hub
// does, for the error on a member.
bool ChangeState(const LeagueConfig& config, const char* hubWork, const std::function<bool(State&, std::string&)>& change,
                 std::string& error);
// A correction of the hall of fame, kept for the status (the newest 12).
void AddNote(State& state, std::string note);

bool Suspended(const State& state, const std::string& address);
bool IsDisqualified(const State& state, const std::string& address, std::string_view name);

bool LoadState(State& state, std::string& error);
bool SaveState(const State& state, std::string& error);

std::string MonthText(const Month& m);
std::string ChampionText(const Champion& c);
// A board's tag; its address when it is no longer a member.
std::string TagOf(const LeagueConfig& config, const std::string& address);

bool IsLeagueFileName(std::string_view name);
// The hub's stored snapshots of a board are named STEM.YYYYMM.dat.
std::string BoardFileStem(const std::string& address);
// Where the hub keeps a board's newest snapshot of a month.
std::string StoredSnapshotPath(const std::string& address, const Month& m);
// The hub: the newest standings made for a member, kept to be sent again.
inline constexpr const char* kPublishedFolder = "league/published";
std::string PublishedStandingsPath(const std::string& address);
// This board's own snapshots as it sent them, by their DataDigest, so that
// the door can name its players' league places (Standings::ownPlaces).
inline constexpr const char* kOwnFolder = "league/own";
constexpr std::size_t kOwnSnapshotsKept = 8;
std::string OwnSnapshotPath(const std::string& dataHex);
std::string MemberOutbox(const LeagueConfig& config, const std::string& tag);
bool MakeFolder(const std::string& folder, std::string& error);
// The files of one kind waiting in an outbox for the mailer.
std::vector<std::string> Pending(const std::string& box, const char* extension);

}  // namespace fm::league
