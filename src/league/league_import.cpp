#include "league/league_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/hex.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "league/keys.h"
#include "league/league_snapshot.h"

namespace fm::league {
namespace {

// ---- reading one arrived file -----------------------------------------------

struct Verdict {
  Problem problem = Problem::None;
  std::string detail;
  bool stale = false;    // well made, but older than what is held
  bool restore = false;  // numbered below what is held but made later: the sender was restored from a backup
};

// A file numbered at or below what is held from its sender: a replay
// (made no later than the file held) changes nothing; one made later comes
// from a sender restored from a backup, whose numbers went back, and is
// taken, so that the sender is never locked out until its numbers catch up.
Verdict NumberedBelow(const char* what, std::uint32_t sequence, std::int64_t time, std::uint32_t heldSequence,
                      std::int64_t heldTime) {
  Verdict v;
  v.detail = std::string(what) + " " + std::to_string(sequence) + ", " + std::to_string(heldSequence) + " held";
  if (heldTime != 0 && time > heldTime) {
    v.restore = true;
    v.detail += ", but made later: its sender was restored from a backup";
  } else {
    v.stale = true;
  }
  return v;
}

// The header of the snapshot the hub keeps of a board for a month.
bool StoredHeader(const std::string& address, const Month& month, Header& header) {
  std::vector<std::uint8_t> raw;
  if (ReadWholeFile(StoredSnapshotPath(address, month), raw, kMaxFileBytes) != 0) return false;
  LeagueFile file;
  std::string detail;
  const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
  if (ReadLeagueFile(bytes, file, detail) != Problem::None) return false;
  header = file.header;
  return true;
}

// The hub still takes a snapshot of the month it closed last, for
// kLateSnapshotSeconds after closing it.
bool TakesMonth(const State& state, const Month& month, const Moment& clock) {
  if (state.openMonth.month == 0 || month >= state.openMonth) return true;
  return month == state.closedMonth && clock.seconds < state.closedAt + kLateSnapshotSeconds;
}

std::string ReadArrived(const std::string& path, Verdict& verdict) {
  std::uint64_t size = 0;
  if (int failed = FileBytes(path, size); failed != 0) {
    verdict = {Problem::Malformed, std::strerror(failed)};
    return {};
  }
  if (size > kMaxFileBytes) {
    verdict = {Problem::Oversized, std::to_string(size) + " bytes, more than a league file may hold"};
    return {};
  }
  std::vector<std::uint8_t> bytes;
  if (int failed = ReadWholeFile(path, bytes, kMaxFileBytes); failed != 0) {
    verdict = {failed == EFBIG ? Problem::Oversized : Problem::Malformed, std::strerror(failed)};
    return {};
  }
  return std::string(bytes.begin(), bytes.end());
}

// Within kQuarantineFiles and kQuarantineBytes: the files set aside first
// (by when their reason was written, then by name) go.
void BoundQuarantine(const LogLine& log) {
  struct Kept {
    long long when = 0;
    std::string name;
    std::uint64_t bytes = 0;
  };
  std::vector<std::string> names;
  (void)ListFiles(kQuarantineFolder, names);  // bounding is tidying: one not listed now is bounded next time
  std::vector<Kept> kept;
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    if (EndsWithIgnoringAsciiCase(name, ".WHY")) continue;
    const std::string path = std::string(kQuarantineFolder) + "/" + name;
    Kept k;
    k.name = name;
    std::uint64_t bytes = 0;
    if (FileBytes(path, bytes) == 0) k.bytes += bytes;
    if (FileBytes(path + ".why", bytes) == 0) k.bytes += bytes;
    // Neither known: 0, the first to go.
    if (FileWrittenAt(path + ".why", k.when) != 0) (void)FileWrittenAt(path, k.when);
    total += k.bytes;
    kept.push_back(std::move(k));
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.when != b.when ? a.when < b.when : a.name < b.name;
  });
  for (std::size_t i = 0; i < kept.size() && (kept.size() - i > kQuarantineFiles || total > kQuarantineBytes); ++i) {
    const std::string path = std::string(kQuarantineFolder) + "/" + kept[i].name;
    (void)DeleteFile(path);  // tidying: one that stays is removed by a later run
    (void)DeleteFile(path + ".why");
    total -= kept[i].bytes;
    log("League: removed " + kept[i].name + " from the quarantine, which keeps at most " +
        std::to_string(kQuarantineFiles) + " files and " + std::to_string(kQuarantineBytes >> 20) + " MB");
  }
}

void Quarantine(const std::string& inbound, const std::string& name, const Verdict& verdict, const LogLine& log,
                RunReport& report) {
  // Room within a name's 255 bytes for ".NNN.why" and the hidden name the
  // .why is written under first, so that a long name's reason is kept too.
  constexpr std::size_t kKeptNameBytes = 200;
  const std::string base = name.size() > kKeptNameBytes ? name.substr(0, kKeptNameBytes) : name;
  std::string target = base;
  for (int n = 1; FileExistsOnDisk(std::string(kQuarantineFolder) + "/" + target); ++n) {
    target = base + "." + std::to_string(n);
  }
  const std::string reason = std::string(ProblemText(verdict.problem)) + (verdict.detail.empty() ? "" : ": " + verdict.detail);
  const std::string to = std::string(kQuarantineFolder) + "/" + target;
  int failed = MovePath(inbound + "/" + name, to);
  if (failed == EXDEV) {
    std::vector<std::uint8_t> bytes;
    failed = ReadWholeFile(inbound + "/" + name, bytes, kMaxFileBytes);
    if (failed == 0 || failed == EFBIG) {
      failed = PlaceFile(to, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644);
      // One left behind is set aside again by the next run.
      if (failed == 0) (void)DeleteFile(inbound + "/" + name);
    }
  }
  (void)PlaceFile(to + ".why", reason + "\n", 0644);  // without it the status says "no reason recorded"
  log("League: quarantined " + name + " as " + target + ": " + reason);
  report.quarantined.push_back(target + ": " + reason);
  BoundQuarantine(log);
}

// The checks every board makes, then the kind's rules for this role.
Verdict Judge(const LeagueConfig& config, const State& state, const Moment& clock, const LeagueFile& file,
              Problem readProblem, const std::string& readDetail) {
  if (readProblem != Problem::None) return {readProblem, readDetail};
  const Header& h = file.header;
  if (h.league != config.league) return {Problem::OtherLeague, "league \"" + h.league + "\""};
  const PublicKey* key = nullptr;
  if (config.role == Role::Hub) {
    if (h.kind == FileKind::Standings) {
      return {Problem::NotFromHub, "standings from " + h.sender + "; only this hub publishes standings"};
    }
    if (KindRow(h.kind).receiver != Role::Hub) {
      return {Problem::NotItsOwn, "a file of the kind " + std::string(KindRow(h.kind).extension) + " from " + h.sender +
                                      "; only this hub sends those"};
    }
    for (const MemberBoard& m : config.members) {
      if (m.address == h.sender) key = &m.key;
    }
    if (key == nullptr) return {Problem::UnknownBoard, h.sender + " is no member of this league"};
  } else {
    if (h.sender != config.hub) {
      return {h.kind == FileKind::Standings ? Problem::NotFromHub : Problem::UnknownBoard,
              "from " + h.sender + "; a member takes files from its hub " + config.hub + " only"};
    }
    if (KindRow(h.kind).sender != Role::Hub) return {Problem::NotItsOwn, "a snapshot; the hub sends standings only"};
    if (!config.hubKey) return {Problem::UnknownBoard, "no hub key trusted yet (league trust-hub PUBFILE)"};
    key = &*config.hubKey;
  }
  if (!SignatureHolds(file.signedPart, file.signature, *key)) {
    return {Problem::WronglySigned, "the signature is not " + h.sender + "'s"};
  }
  if (h.kind == FileKind::Standings && h.major >= 2 && file.standings.recipient != config.address) {
    return {Problem::OtherRecipient, "made for " + file.standings.recipient + ", this board is " + config.address};
  }
  if (h.kind == FileKind::Notice) {
    // Of any epoch: a notice says what became of files, not of the standings.
    if (h.time < state.noticeTime || (h.time == state.noticeTime && h.sequence <= state.noticeSequence)) {
      Verdict v;
      v.stale = true;
      v.detail = "a notice no newer than the one held";
      return v;
    }
    return {};
  }
  if (config.role == Role::Hub && Suspended(state, h.sender)) {
    return {Problem::Suspended, h.sender + " is suspended by the league's coordinator (league resume " + h.sender +
                                    " on the hub lifts it)"};
  }
  if (h.epoch < state.epoch) {
    return {Problem::OlderEpoch, "epoch " + std::to_string(h.epoch) + ", the league is in " + std::to_string(state.epoch)};
  }
  if (config.role == Role::Hub) {
    if (h.epoch > state.epoch) {
      return {Problem::Malformed, "epoch " + std::to_string(h.epoch) + " is ahead of the hub's " + std::to_string(state.epoch)};
    }
    if (std::string why; file.snapshot.hasRules && !RulesHold(config.rules, file.snapshot.rules, why)) {
      return {Problem::OtherRules, why};
    }
    if (!TakesMonth(state, h.month, clock)) {
      Verdict v;
      v.stale = true;
      v.detail = "a snapshot of " + MonthText(h.month) + ", a month closed " + std::to_string(kLateSnapshotDays) +
                 " days or more ago";
      return v;
    }
    const auto held = state.boards.find(h.sender);
    if (held == state.boards.end() || held->second.epoch != h.epoch) return {};
    if (h.month < held->second.month) {
      // A month before the one held (a board's last snapshot of the month
      // it left): only that month's snapshot is to be compared with.
      Header stored;
      if (StoredHeader(h.sender, h.month, stored) && stored.epoch == h.epoch && h.sequence <= stored.sequence) {
        return NumberedBelow("sequence", h.sequence, h.time, stored.sequence, stored.time);
      }
      return {};
    }
    if (h.sequence <= held->second.sequence) {
      return NumberedBelow("sequence", h.sequence, h.time, held->second.sequence, held->second.time);
    }
  } else if (h.epoch == state.epoch && h.sequence <= state.standingsSequence) {
    return NumberedBelow("standings", h.sequence, h.time, state.standingsSequence, state.standingsTime);
  }
  return {};
}

int TakeSnapshot(const LeagueFile& file, const std::string& bytes, const Moment& clock, const Verdict& verdict,
                 const LogLine& log, State& state, Fresh& fresh) {
  const Header h = file.header;
  const std::string path = StoredSnapshotPath(h.sender, h.month);
  // Not waited onto the disk: a member sends its data again until the
  // standings hold it.
  if (int failed = PlaceFile(path, bytes, 0644, false); failed != 0) return failed;
  BoardRecord& r = state.boards[h.sender];
  const std::string data = HexText(DataDigest(file.snapshot));
  // The same data of the same month (a member's daily word) changes no standings.
  const bool news = r.epoch != h.epoch || h.month != r.month || data != r.data;
  r.heard = clock.seconds;
  // A month before the one held leaves the board's numbers as they are.
  if (r.epoch != h.epoch || h.month >= r.month || verdict.restore) {
    r.epoch = h.epoch;
    r.sequence = h.sequence;
    r.version = h.version;
    r.acked = file.snapshot.standingsSeen;
    r.month = h.month;
    r.time = h.time;
    r.hasRules = file.snapshot.hasRules;
    r.rules = file.snapshot.rules;
    r.data = data;
  }
  if (h.epoch == state.epoch && file.snapshot.standingsSeen > state.standingsSequence) {
    // Only a hub restored from a backup is behind standings it signed.
    log("League: " + h.sender + " holds standings " + std::to_string(file.snapshot.standingsSeen) +
        ", this hub only " + std::to_string(state.standingsSequence) +
        ": it was restored from a backup; its standings go on from there");
    state.standingsSequence = file.snapshot.standingsSeen;
    state.standingsDigest.clear();
  }
  fresh[path] = TakenSnapshot{h, news || state.standingsDigest.empty()};
  return 0;
}

int TakeStandings(const LeagueFile& file, std::string_view bytes, State& state) {
  const Header& h = file.header;
  if (int failed = PlaceFile(kStandingsFile, bytes, 0644); failed != 0) return failed;
  if (h.epoch > state.epoch) {
    state.epoch = h.epoch;
    // A snapshot of the old epoch still waiting would only be set aside.
    state.sentDigest.clear();
  }
  state.standingsSequence = h.sequence;
  state.standingsTime = h.time;
  return 0;
}

}  // namespace

void TakeNotice(const LeagueConfig& config, const LeagueFile& file, const LogLine& log, State& state,
                RunReport& report) {
  state.noticeTime = file.header.time;
  state.noticeSequence = file.header.sequence;
  state.notices = file.notice.lines;
  // The name of this board's last snapshot.
  Header last;
  last.league = config.league;
  last.sender = config.address;
  last.epoch = state.epoch;
  last.sequence = state.sequence;
  const std::string lastName = LeagueFileName(last) + ":";
  for (const std::string& line : file.notice.lines) {
    if (line.starts_with(lastName)) state.refusedKey = RefusedKey(state.sentDigest, ThisBoardsRules());
    log("League: the hub refused " + line);
    report.refusedByHub.push_back(line);
  }
}

// A file of another league in a shared inbound is left for that league's
// run, for kOtherLeagueSeconds from when a run of this one first saw it.
bool LeftForItsLeague(const std::string& name, const std::string& league, const Moment& clock, State& state,
                      std::map<std::string, std::int64_t>& seen, RunReport& report) {
  const auto first = state.otherLeague.find(name);
  const std::int64_t since = first == state.otherLeague.end() ? clock.seconds : first->second;
  if (clock.seconds - since >= kOtherLeagueSeconds) return false;
  seen[name] = since;
  report.otherLeague.push_back(name + ": league " + league);
  return true;
}

void ImportInbound(const LeagueConfig& config, std::vector<std::string> names, const Moment& clock,
                   const LogLine& log, State& state, RunReport& report, Fresh& fresh, Refusals& refusals) {
  std::sort(names.begin(), names.end());
  std::map<std::string, std::int64_t> otherLeague;
  for (const std::string& name : names) {
    if (!IsLeagueFileName(name)) continue;
    const std::string path = config.inbound + "/" + name;
    Verdict verdict;
    std::string bytes = ReadArrived(path, verdict);
    LeagueFile file;
    if (verdict.problem == Problem::None) {
      const std::string league = FileLeague(bytes);
      if (!league.empty() && league != config.league &&
          LeftForItsLeague(name, league, clock, state, otherLeague, report)) {
        continue;
      }
      std::string detail;
      const Problem problem = ReadLeagueFile(bytes, file, detail);
      verdict = Judge(config, state, clock, file, problem, detail);
      if (verdict.problem == Problem::OtherLeague) {
        verdict.detail += ", left in the inbound " + std::to_string(kOtherLeagueDays) + " days for its own league's run";
      }
    }
    if (verdict.problem != Problem::None) {
      Quarantine(config.inbound, name, verdict, log, report);
      // The member hears why from the hub: a file that names it as sender
      // (its signature aside: the notice goes only into its own outbox),
      // made by a version that reads notices (minor 1 on).
      const std::string& sender = file.header.sender;
      if (config.role == Role::Hub && verdict.problem != Problem::OtherLeague && file.header.minor >= 1 &&
          std::any_of(config.members.begin(), config.members.end(),
                      [&](const MemberBoard& m) { return m.address == sender; })) {
        refusals[sender].push_back(name + ": " + std::string(ProblemText(verdict.problem)) +
                                   (verdict.detail.empty() ? "" : ": " + verdict.detail));
      }
      continue;
    }
    if (verdict.stale) {
      log("League: took nothing from " + name + " of " + file.header.sender + ": " + verdict.detail);
      report.unchanged.push_back(name + ": " + verdict.detail);
    } else {
      const bool snapshot = file.header.kind == FileKind::Snapshot;
      const Header header = file.header;
      if (header.kind == FileKind::Notice) {
        TakeNotice(config, file, log, state, report);
        report.taken.push_back(name + ": a notice of the hub");
        (void)DeleteFile(path);  // one left behind is no newer than the notice held next run
        continue;
      }
      if (int failed = snapshot ? TakeSnapshot(file, bytes, clock, verdict, log, state, fresh)
                                : TakeStandings(file, bytes, state);
          failed != 0) {
        // Left in the inbound for the next run.
        log("League: could not keep " + name + " (" + std::strerror(failed) + "); it stays in the inbound");
        continue;
      }
      if (verdict.restore) log("League: took " + name + " of " + header.sender + ": " + verdict.detail);
      report.taken.push_back(name + (snapshot ? ": snapshot " : ": standings ") + std::to_string(header.sequence) +
                             " of " + header.sender + (verdict.restore ? " (after a restore)" : ""));
    }
    (void)DeleteFile(path);  // one left behind is taken again next run and changes nothing
  }
  // Only the files still there are remembered.
  state.otherLeague = std::move(otherLeague);
}

}  // namespace fm::league
