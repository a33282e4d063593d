// The league's work on one board: taking what arrived in the inbound,
// sending this board's snapshot (a member) or merging the boards' snapshots
// and publishing the standings (the hub), the month's champion, a new
// epoch, and the sysop's view of it all.
//
// Files live in league/ beside league.cfg: state.json (epoch, sequences,
// what each board last sent), standings.dat (the newest standings, as the
// hub signed them), boards/ on the hub (the newest snapshot of each board
// for each month) and quarantine/ (every file not taken, each with a .why
// line beside it).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "base/clock.h"
#include "league/league_config.h"
#include "league/league_file.h"

namespace fm::league {

inline constexpr const char* kStandingsFile = "league/standings.dat";
inline constexpr const char* kStateFile = "league/state.json";
inline constexpr const char* kBoardsFolder = "league/boards";
inline constexpr const char* kRunLockFile = "league/run.lock";
inline constexpr const char* kSnapshotExtension = ".LGS";
inline constexpr const char* kStandingsExtension = ".LGT";
inline constexpr const char* kNoticeExtension = ".LGN";

// Each kind of league file: its name's extension, who makes it, who takes
// it and what taking it does.
struct FileKindRow {
  FileKind kind;
  const char* extension;
  Role sender;
  Role receiver;
  const char* taking;
};
inline constexpr FileKindRow kFileKinds[] = {
    {FileKind::Snapshot, kSnapshotExtension, Role::Member, Role::Hub,
     "the board's players of a month, held for the standings and the month's champion"},
    {FileKind::Standings, kStandingsExtension, Role::Hub, Role::Member,
     "the league's standings, for the door's pages, the bulletin and the status"},
    {FileKind::Notice, kNoticeExtension, Role::Hub, Role::Member,
     "why the hub refused the member's files, for its run and its status"},
};
const FileKindRow& KindRow(FileKind kind);
// A board not heard from for this long is named in the status.
constexpr long long kQuietSeconds = 3 * 24 * 3600;
// A member with nothing new still sends its snapshot once a day.
constexpr long long kHeartbeatSeconds = 24 * 3600;
// The hub closes a month one day after its own clock has left it, so that
// a board whose clock is a day behind still counts.
constexpr int kMonthGraceDays = 1;
// After closing a month the hub still takes its boards' snapshots of it for
// this long (a board's last snapshot of the month, sent from its first run
// of the next); one that changes the month's champion corrects the hall of
// fame.
constexpr int kLateSnapshotDays = 7;
constexpr long long kLateSnapshotSeconds = kLateSnapshotDays * 24LL * 3600;
// The quarantine keeps at most this many files and bytes: past either, the
// files set aside first go (their reasons with them), each with a log line.
constexpr std::size_t kQuarantineFiles = 100;
constexpr std::uint64_t kQuarantineBytes = std::uint64_t{64} << 20;
// A file of another league is left in a shared inbound for that league's
// own run for this long, and then set aside.
constexpr int kOtherLeagueDays = 7;
constexpr long long kOtherLeagueSeconds = kOtherLeagueDays * 24LL * 3600;

// When a run happens: the seconds since 1970 for the files, the board's
// date for its month.
struct Moment {
  long long seconds = 0;
  CalendarDate today;
};

// Where a run's lines for the sysop's log go (bad files set aside, files
// that changed nothing, a month's champion, a new epoch).
using LogLine = std::function<void(std::string_view)>;

// What one run did, a line for each thing, for the sysop.
struct RunReport {
  std::vector<std::string> taken;        // files applied
  std::vector<std::string> unchanged;    // files that changed nothing (older or repeated)
  std::vector<std::string> quarantined;  // "NAME: reason"
  std::vector<std::string> sent;         // files put into the outbound
  std::vector<std::string> otherLeague;  // "NAME: league ID", left in the inbound for that league's run
  std::vector<std::string> refusedByHub; // a member: the lines of a notice the hub sent
  bool merged = false;                   // the hub published new standings
};

// One whole run, under league/run.lock (a second run waits for the first).
// False with `error` when the run could not be made (no key, a folder that
// cannot be used, the lock held too long).
bool RunLeague(const LeagueConfig& config, const Moment& moment, const LogLine& log, RunReport& report,
               std::string& error);

// `league reset` on the hub: a new epoch; the boards' snapshots of the old
// one are dropped and their files set aside from now on.
bool ResetLeague(const LeagueConfig& config, const LogLine& log, std::uint32_t& newEpoch, std::string& error);

struct QuarantinedFile {
  std::string name;
  std::string reason;
};

struct BoardStatus {
  BoardLine line;
  bool quiet = false;   // not heard from for kQuietSeconds
  bool self = false;    // this board
  bool heardOf = false; // a file of it has been taken
  // Its game settings, as its snapshot held states them (the hub; a
  // member knows only its own).
  bool hasRules = false;
  GameRules rules;
};

struct LeagueStatus {
  std::uint32_t epoch = 0;
  std::uint32_t standingsSequence = 0;
  bool haveStandings = false;
  Standings standings;
  std::vector<BoardStatus> boards;
  std::vector<QuarantinedFile> quarantined;
  std::vector<std::string> notes;  // the hub: corrections of the league hall of fame, oldest first
  std::vector<QuarantinedFile> strays;  // entries in the inbound no run takes: links, folders, FIFOs, hidden files
  std::string publishFailure;    // the hub: why its last try to publish standings failed (empty: it did not)
  std::int64_t publishFailedAt = 0;
  std::vector<QuarantinedFile> otherLeague;  // files of other leagues left in the inbound (reason: "league ID")
  // The hub: members suspended and players disqualified by the coordinator.
  std::vector<std::string> suspended;
  std::vector<std::pair<std::string, std::string>> disqualified;  // board tag, name
  // The league's game settings as the hub states them (on a member, as the
  // standings say), this board's, and whether they hold.
  LeagueRules leagueRules;
  GameRules ownRules;
  std::string ownRulesDiffer;  // empty when they hold
  // A member: the hub's newest notice of refused files and its time.
  std::int64_t noticeTime = 0;
  std::vector<std::string> notices;
};

bool ReadLeagueStatus(const LeagueConfig& config, const Moment& moment, LeagueStatus& status, std::string& error);

// The newest standings this board holds, for the door's screen and
// bulletin. False when there are none yet or they cannot be read.
bool LoadStandings(Standings& standings);

// A player of this board with its league place (1 the best).
struct PlacedPlayer {
  std::uint32_t place = 0;
  PlayerLine player;
};
// This board's players in the standings held, best first, each with its
// league place: from the snapshot of it the standings rank, as this board
// keeps it (league/own/). Empty when that snapshot is no longer kept or the
// standings name no places (made by a hub of major version 1).
std::vector<PlacedPlayer> OwnPlayersPlaced(const Standings& standings);

// A name for a file of the league: eight capitals or digits and the kind's
// extension, different for every sender, epoch and sequence.
std::string LeagueFileName(const Header& header);

// This board's snapshot as its data files hold it now.
Snapshot SnapshotOfThisBoard(const LeagueConfig& config, const Moment& moment);

}  // namespace fm::league
