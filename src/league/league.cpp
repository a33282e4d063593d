#include "league/league.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <tuple>
#include <nlohmann/json.hpp>

#include "datafiles/backup.h"
#include "datafiles/datafiles.h"
#include "datafiles/records.h"
#include "datafiles/store.h"
#include "storage/backup_folders.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "league/keys.h"
#include "base/format.h"

#ifndef FM_VERSION
#define FM_VERSION "1.0"
#endif

namespace fm::league {
namespace {

using Json = nlohmann::json;

constexpr int kRunLockWaitMilliseconds = 120'000;

// ---- this board's state -----------------------------------------------------

struct BoardRecord {
  std::uint32_t epoch = 0;
  std::uint32_t sequence = 0;
  std::int64_t heard = 0;
  std::string version;
  std::uint32_t acked = 0;  // the newest standings it says it has taken
  Month month;
  std::int64_t time = 0;    // the sender's time in the snapshot held (0: not known)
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
  // The hub's alone.
  std::string standingsDigest;
  Month openMonth;
  Month closedMonth;           // the month closed last
  std::int64_t closedAt = 0;   // when
  std::vector<std::string> notes;  // the hall of fame's corrections, newest last
  std::vector<Champion> hallOfFame;
  std::map<std::string, BoardRecord> boards;
};

std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 15]);
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Json MonthJson(const Month& m) { return Json::array({m.year, m.month}); }
Month MonthOf(const Json& j) {
  if (!j.is_array() || j.size() != 2) return {};
  return Month{j[0].get<int>(), j[1].get<int>()};
}

std::string RealText(SixByteReal value) { return Hex(std::string_view(reinterpret_cast<const char*>(value.bytes().data()), 6)); }
SixByteReal RealOf(const std::string& hex) {
  std::array<std::uint8_t, 6> raw{};
  for (std::size_t i = 0; i < raw.size() && 2 * i + 1 < hex.size(); ++i) {
    raw[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return SixByteReal::FromBytes(raw);
}

bool LoadState(State& state, std::string& error) {
  state = State{};
  std::string text;
  bool opened = false;
  const int failed = ReadTextFile(kStateFile, text, opened, 16 << 20);
  if (!opened && !FileExistsOnDisk(kStateFile)) return true;
  if (failed != 0) {
    error = std::string(kStateFile) + ": cannot be read (" + std::strerror(failed) + ")";
    return false;
  }
  try {
    const Json j = Json::parse(text);
    state.epoch = j.at("epoch").get<std::uint32_t>();
    state.sequence = j.at("sequence").get<std::uint32_t>();
    state.sentDigest = j.value("sent_digest", "");
    state.standingsSequence = j.value("standings_sequence", 0u);
    state.acked = j.value("acked", 0u);
    state.lastSent = j.value("last_sent", std::int64_t{0});
    state.standingsDigest = j.value("standings_digest", "");
    if (j.contains("open_month")) state.openMonth = MonthOf(j["open_month"]);
    if (j.contains("closed_month")) state.closedMonth = MonthOf(j["closed_month"]);
    if (j.contains("sent_month")) state.sentMonth = MonthOf(j["sent_month"]);
    if (j.contains("final_month")) state.finalMonth = MonthOf(j["final_month"]);
    state.closedAt = j.value("closed_at", std::int64_t{0});
    state.standingsTime = j.value("standings_time", std::int64_t{0});
    state.finalName = j.value("final_name", "");
    for (const Json& note : j.value("notes", Json::array())) state.notes.push_back(Unhex(note.get<std::string>()));
    const Json& hall = j.at("hall_of_fame");
    for (const Json& c : hall) {
      Champion champion{MonthOf(c.at("month")), Unhex(c.at("name").get<std::string>()),
                        c.at("tag").get<std::string>(), RealOf(c.at("score").get<std::string>())};
      if (!IsPrintable(champion.name)) champion.name = "?";
      state.hallOfFame.push_back(champion);
    }
    const Json& boards = j.at("boards");
    for (const auto& [address, b] : boards.items()) {
      BoardRecord r;
      r.epoch = b.at("epoch").get<std::uint32_t>();
      r.sequence = b.at("sequence").get<std::uint32_t>();
      r.heard = b.at("heard").get<std::int64_t>();
      r.version = b.value("version", "");
      r.acked = b.value("acked", 0u);
      r.month = MonthOf(b.at("month"));
      r.time = b.value("time", std::int64_t{0});
      state.boards[address] = r;
    }
  } catch (const std::exception& e) {
    error = std::string(kStateFile) + ": damaged (" + e.what() + "); move it aside and run again to start afresh";
    return false;
  }
  return true;
}

bool SaveState(const State& state, std::string& error) {
  Json j;
  j["epoch"] = state.epoch;
  j["sequence"] = state.sequence;
  j["sent_digest"] = state.sentDigest;
  j["standings_sequence"] = state.standingsSequence;
  j["acked"] = state.acked;
  j["last_sent"] = state.lastSent;
  j["standings_digest"] = state.standingsDigest;
  j["open_month"] = MonthJson(state.openMonth);
  j["closed_month"] = MonthJson(state.closedMonth);
  j["closed_at"] = state.closedAt;
  j["sent_month"] = MonthJson(state.sentMonth);
  j["final_month"] = MonthJson(state.finalMonth);
  j["standings_time"] = state.standingsTime;
  j["final_name"] = state.finalName;
  Json notes = Json::array();
  for (const std::string& note : state.notes) notes.push_back(Hex(note));
  j["notes"] = notes;
  Json hall = Json::array();
  for (const Champion& c : state.hallOfFame) {
    // Names are CP437 and JSON wants UTF-8: kept in hex.
    hall.push_back({{"month", MonthJson(c.month)}, {"name", Hex(c.name)}, {"tag", c.tag}, {"score", RealText(c.score)}});
  }
  j["hall_of_fame"] = hall;
  Json boards = Json::object();
  for (const auto& [address, r] : state.boards) {
    boards[address] = {{"epoch", r.epoch},     {"sequence", r.sequence}, {"heard", r.heard},
                       {"version", r.version}, {"acked", r.acked},       {"month", MonthJson(r.month)},
                       {"time", r.time}};
  }
  j["boards"] = boards;
  if (int failed = PlaceFile(kStateFile, j.dump(1) + "\n", 0644); failed != 0) {
    error = std::string(kStateFile) + ": cannot be written (" + std::strerror(failed) + ")";
    return false;
  }
  return true;
}

// ---- names and folders ------------------------------------------------------

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char a = name[name.size() - ending.size() + i];
    if (std::toupper(static_cast<unsigned char>(a)) != ending[i]) return false;
  }
  return true;
}

// A file for the league: one of its two extensions, in any letter case.
// (Ours are eight characters before it; any other arrived name is read
// all the same, so that nothing in the inbound escapes the checks.)
bool IsLeagueFileName(std::string_view name) {
  return EndsWithNoCase(name, kSnapshotExtension) || EndsWithNoCase(name, kStandingsExtension);
}

std::string BoardFileStem(const std::string& address) {
  std::string stem;
  for (char c : address) stem.push_back(c >= '0' && c <= '9' ? c : '-');
  return stem;
}

std::string StoredSnapshotPath(const std::string& address, const Month& m) {
  char month[16];
  std::snprintf(month, sizeof month, "%04d%02d", m.year, m.month);
  return std::string(kBoardsFolder) + "/" + BoardFileStem(address) + "." + month + ".dat";
}

std::string MemberOutbox(const LeagueConfig& config, const std::string& tag) {
  return config.outbound + "/" + tag;
}

bool MakeFolder(const std::string& folder, std::string& error) {
  if (int failed = MakeDirectories(folder); failed != 0) {
    error = folder + ": cannot be made (" + std::strerror(failed) + ")";
    return false;
  }
  return true;
}

// The files of one kind waiting in an outbox for the mailer.
std::vector<std::string> Pending(const std::string& box, const char* extension) {
  std::vector<std::string> names, ours;
  // A box that cannot be listed has nothing cleared; placing the new file then reports why.
  (void)ListFiles(box, names);
  for (const std::string& name : names) {
    if (IsLeagueFileName(name) && EndsWithNoCase(name, extension)) ours.push_back(name);
  }
  return ours;
}


// ---- reading one arrived file -----------------------------------------------

struct Verdict {
  Problem problem = Problem::None;
  std::string detail;
  bool stale = false;    // well made, but older than what is held
  bool restore = false;  // numbered below what is held but made later: the sender was restored from a backup
};

std::string MonthText(const Month& m) { return std::to_string(m.month) + "/" + std::to_string(m.year); }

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
    if (EndsWithNoCase(name, ".WHY")) continue;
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
    if (h.kind != FileKind::Snapshot) {
      return {Problem::NotFromHub, "standings from " + h.sender + "; only this hub publishes standings"};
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
    if (h.kind != FileKind::Standings) return {Problem::NotItsOwn, "a snapshot; the hub sends standings only"};
    if (!config.hubKey) return {Problem::UnknownBoard, "no hub key trusted yet (league trust-hub PUBFILE)"};
    key = &*config.hubKey;
  }
  if (!SignatureHolds(file.signedPart, file.signature, *key)) {
    return {Problem::WronglySigned, "the signature is not " + h.sender + "'s"};
  }
  if (h.epoch < state.epoch) {
    return {Problem::OlderEpoch, "epoch " + std::to_string(h.epoch) + ", the league is in " + std::to_string(state.epoch)};
  }
  if (config.role == Role::Hub) {
    if (h.epoch > state.epoch) {
      return {Problem::Malformed, "epoch " + std::to_string(h.epoch) + " is ahead of the hub's " + std::to_string(state.epoch)};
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

// A snapshot as kept: its header and its whole signed file.
struct KeptSnapshot {
  Header header;
  std::string bytes;
};
// The snapshots taken in this run, by the path they are kept at, so that
// the merge need not read them again.
using Fresh = std::map<std::string, KeptSnapshot>;

int TakeSnapshot(const LeagueFile& file, std::string& bytes, const Moment& clock, const Verdict& verdict,
                 const LogLine& log, State& state, Fresh& fresh) {
  const Header h = file.header;
  const std::string path = StoredSnapshotPath(h.sender, h.month);
  // Not waited onto the disk: a member sends its data again until the
  // standings hold it.
  if (int failed = PlaceFile(path, bytes, 0644, false); failed != 0) return failed;
  BoardRecord& r = state.boards[h.sender];
  r.heard = clock.seconds;
  // A month before the one held leaves the board's numbers as they are.
  if (r.epoch != h.epoch || h.month >= r.month || verdict.restore) {
    r.epoch = h.epoch;
    r.sequence = h.sequence;
    r.version = h.version;
    r.acked = file.snapshot.standingsSeen;
    r.month = h.month;
    r.time = h.time;
  }
  if (h.epoch == state.epoch && file.snapshot.standingsSeen > state.standingsSequence) {
    // Only a hub restored from a backup is behind standings it signed.
    log("League: " + h.sender + " holds standings " + std::to_string(file.snapshot.standingsSeen) +
        ", this hub only " + std::to_string(state.standingsSequence) +
        ": it was restored from a backup; its standings go on from there");
    state.standingsSequence = file.snapshot.standingsSeen;
    state.standingsDigest.clear();
  }
  fresh[path] = KeptSnapshot{h, std::move(bytes)};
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

void ImportInbound(const LeagueConfig& config, std::vector<std::string> names, const Moment& clock,
                   const LogLine& log, State& state, RunReport& report, Fresh& fresh) {
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!IsLeagueFileName(name)) continue;
    const std::string path = config.inbound + "/" + name;
    Verdict verdict;
    std::string bytes = ReadArrived(path, verdict);
    LeagueFile file;
    if (verdict.problem == Problem::None) {
      std::string detail;
      const Problem problem = ReadLeagueFile(bytes, file, detail);
      verdict = Judge(config, state, clock, file, problem, detail);
    }
    if (verdict.problem != Problem::None) {
      Quarantine(config.inbound, name, verdict, log, report);
      continue;
    }
    if (verdict.stale) {
      log("League: took nothing from " + name + " of " + file.header.sender + ": " + verdict.detail);
      report.unchanged.push_back(name + ": " + verdict.detail);
    } else {
      const bool snapshot = file.header.kind == FileKind::Snapshot;
      const Header header = file.header;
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
}

// ---- this board's snapshot ---------------------------------------------------

Month DataMonth(const Moment& clock) {
  Month month{clock.today.year, clock.today.month};
  if (!FileExistsOnDisk(DataFilePath(DataFile::HallOfFame))) return month;
  // The league only reads the board's data files, in the folder it runs in.
  const DataStore board;
  HallOfFame hall;
  if (!ReadHallOfFame(board, 1, hall)) return month;
  for (int m = 0; m < kMonths; ++m) {
    if (UpperText(hall.Month) == UpperText(std::string(kMonthNames[static_cast<std::size_t>(m)]))) {
      // The data's month is this one or one not long gone: December's
      // players seen in January are last year's.
      return Month{m + 1 > clock.today.month ? clock.today.year - 1 : clock.today.year, m + 1};
    }
  }
  return month;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7F || u == 0xFF ? '?' : c);
  }
  return out;
}

PlayerLine LineOf(const PlayerRecord& p) {
  PlayerLine line;
  line.name = Printable(CleanPlayerName(p.PlayerName));
  line.total = p.TotalScore;
  line.today = p.TodayScore;
  line.turns = p.RollsToday;
  line.lastDay = Printable(p.LastPlayed.substr(0, kDayCapacity));
  return line;
}

// A player of this board into its snapshot, unless the line is one no
// board may send (damage in the data, which `check` reports): one damaged
// record does not get the whole board's snapshot refused.
void AddPlayer(Snapshot& snapshot, const PlayerRecord& p) {
  PlayerLine line = LineOf(p);
  if (std::string why; PlausibleLine(line, why)) snapshot.players.push_back(std::move(line));
}

Header NewHeader(const LeagueConfig& config, const State& state, FileKind kind, const Moment& clock) {
  Header h;
  h.kind = kind;
  h.league = config.league;
  h.sender = config.address;
  h.epoch = state.epoch;
  h.month = Month{clock.today.year, clock.today.month};
  h.time = clock.seconds;
  h.version = FM_VERSION;
  return h;
}

std::string SignedFile(std::string signedPart, const SecretKey& key) {
  const std::string signature = Sign(signedPart, key);
  return signedPart + signature;
}

// Puts a file into an outbox, in place of older files of its kind there:
// its bytes, or (`bytes` empty) the file at `from`.
// `keep` names a file that stays all the same (a month's final snapshot).
bool Send(const std::string& box, const std::string& name, const std::string& bytes, const char* extension,
          RunReport& report, std::string& error, const std::string& from = {}, const std::string& keep = {}) {
  if (!MakeFolder(box, error)) return false;
  for (const std::string& old : Pending(box, extension)) {
    if (old != name && old != keep) (void)DeleteFile(box + "/" + old);  // the newer file follows it all the same
  }
  const int failed = from.empty() ? PlaceFile(box + "/" + name, bytes, 0644) : PlaceLinkOrCopy(from, box + "/" + name, 0644);
  if (failed != 0) {
    error = box + "/" + name + ": cannot be written (" + std::strerror(failed) + ")";
    return false;
  }
  report.sent.push_back(box + "/" + name);
  return true;
}

// The players of the month the rollover ended, as its backup keeps them
// (the newest backup of that month). False when there is none.
bool SnapshotFromRolloverBackup(const LeagueConfig& config, const Moment& clock, const Month& month,
                                Snapshot& snapshot) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04d-%02d", std::string(kRolloverBackupPrefix).c_str(), month.year, month.month);
  const std::string parent = ResolveDosPath("data") + "/backup";
  const std::string base = parent + "/" + name;
  std::string folder;
  for (const std::string& f : SubdirectoriesOldestFirst(parent, name)) {
    if (f == base || f.starts_with(base + "-")) folder = f;
  }
  if (folder.empty()) return false;
  const std::string players = DataFilePath(DataFile::Players);
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(folder + "/" + players.substr(players.find_last_of('/') + 1), bytes, kMaxFileBytes) != 0) {
    return false;
  }
  snapshot = SnapshotOfThisBoard(config, clock);
  snapshot.header.month = month;
  snapshot.players.clear();
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    const auto record = std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data() + at, kPlayerRecordSize);
    AddPlayer(snapshot, PlayerRecord::Decode(record));
  }
  return true;
}

// A member: sends its snapshot when the standings do not hold its data yet
// and none is on its way, or to say which standings it has taken. In the
// first run after its month rolled over it also sends that month's final
// players from the rollover's backup: a play after its last run of the
// month still counts.
bool MemberExport(const LeagueConfig& config, const Moment& clock, const SecretKey& key, State& state,
                  RunReport& report, std::string& error) {
  Snapshot snapshot = SnapshotOfThisBoard(config, clock);
  snapshot.header.epoch = state.epoch;
  if (state.sentMonth.month != 0 && state.sentMonth < snapshot.header.month && state.finalMonth < state.sentMonth) {
    Snapshot last;
    if (SnapshotFromRolloverBackup(config, clock, state.sentMonth, last)) {
      last.header.epoch = state.epoch;
      if (Hex(DataDigest(last)) != state.sentDigest) {
        last.header.sequence = ++state.sequence;
        last.standingsSeen = state.standingsSequence;
        const std::string name = LeagueFileName(last.header);
        if (!Send(config.outbound, name, SignedFile(EncodeSnapshot(last), key), kSnapshotExtension, report, error)) {
          return false;
        }
        state.finalName = name;
      }
    }
    state.finalMonth = state.sentMonth;
  }
  const std::string data = Hex(DataDigest(snapshot));
  const std::vector<std::string> pending = Pending(config.outbound, kSnapshotExtension);
  bool held = false;
  Standings standings;
  if (LoadStandings(standings) && standings.header.epoch == state.epoch) {
    for (const BoardLine& b : standings.boards) {
      if (b.address == config.address && Hex(b.data) == data) held = true;
    }
  }
  const bool onItsWay = !pending.empty() && state.sentDigest == data;
  // Also once a day with nothing new, so that the hub hears from a quiet
  // board.
  const bool needsWord = state.standingsSequence > state.acked || clock.seconds - state.lastSent >= kHeartbeatSeconds;
  if (held ? (!needsWord || !pending.empty()) : onItsWay) return true;
  snapshot.header.sequence = ++state.sequence;
  snapshot.standingsSeen = state.standingsSequence;
  const std::string bytes = SignedFile(EncodeSnapshot(snapshot), key);
  if (!Send(config.outbound, LeagueFileName(snapshot.header), bytes, kSnapshotExtension, report, error, {},
            state.finalName)) {
    return false;
  }
  state.sentDigest = data;
  state.sentMonth = snapshot.header.month;
  state.acked = state.standingsSequence;
  state.lastSent = clock.seconds;
  return true;
}

// ---- the hub -------------------------------------------------------------------

struct HeldSnapshot {
  std::string address;
  std::string tag;
  Header header;
  std::string bytes;              // the whole signed file
  std::vector<RawPlayer> players;  // views into bytes
  double points = 0;
};

// The newest snapshot of each board for the month, with its player lines.
std::vector<HeldSnapshot> HeldSnapshots(const LeagueConfig& config, const State& state, const Month& month,
                                        Fresh& fresh) {
  std::vector<std::pair<std::string, std::string>> boards{{config.address, config.tag}};
  for (const MemberBoard& m : config.members) boards.emplace_back(m.address, m.tag);
  std::vector<HeldSnapshot> held;
  // Reserved: the player lines are views into each entry's bytes.
  held.reserve(boards.size());
  for (const auto& [address, tag] : boards) {
    const std::string path = StoredSnapshotPath(address, month);
    if (auto taken = fresh.find(path); taken != fresh.end()) {
      if (taken->second.header.epoch == state.epoch) {
        held.push_back({address, tag, taken->second.header, std::move(taken->second.bytes), {}, 0});
      }
      fresh.erase(taken);
    } else {
      std::vector<std::uint8_t> raw;
      if (ReadWholeFile(path, raw, kMaxFileBytes) != 0) continue;
      std::string bytes(raw.begin(), raw.end());
      raw = {};
      LeagueFile file;
      std::string detail;
      if (ReadLeagueFile(bytes, file, detail) != Problem::None) continue;
      if (file.header.epoch != state.epoch || file.header.kind != FileKind::Snapshot) continue;
      const Header header = file.header;
      file = LeagueFile{};
      held.push_back({address, tag, header, std::move(bytes), {}, 0});
    }
    HeldSnapshot& h = held.back();
    const std::string_view signedPart = std::string_view(h.bytes).substr(0, h.bytes.size() - kSignatureBytes);
    if (!SnapshotPlayerLines(signedPart, 0, h.players)) {
      held.pop_back();
      continue;
    }
    for (const RawPlayer& p : h.players) h.points += p.total.ToDouble();
  }
  return held;
}

// The standings of the open month: boards by their points, players by
// their total scores, each player line as its board sent it.
struct Merged {
  std::vector<HeldSnapshot> held;  // what the player lines are views into
  Standings standings;             // without players
  std::vector<RawPlayer> players;
};

void Merge(const LeagueConfig& config, const State& state, const Moment& clock, Fresh& fresh, Merged& m) {
  m.held = HeldSnapshots(config, state, state.openMonth, fresh);
  Standings& s = m.standings;
  s.header = NewHeader(config, state, FileKind::Standings, clock);
  s.header.month = state.openMonth;
  std::vector<std::size_t> order(m.held.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return m.held[a].points > m.held[b].points; });
  std::size_t total = 0;
  for (const HeldSnapshot& h : m.held) total += h.players.size();
  m.players.reserve(total);
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    HeldSnapshot& h = m.held[order[rank]];
    BoardLine line;
    line.address = h.address;
    line.tag = h.tag;
    const auto record = state.boards.find(h.address);
    if (record != state.boards.end()) {
      line.version = record->second.version;
      line.heard = record->second.heard;
    } else {
      line.version = FM_VERSION;
      line.heard = clock.seconds;
    }
    line.sequence = h.header.sequence;
    line.month = h.header.month;
    line.players = static_cast<std::uint32_t>(h.players.size());
    SixByteReal::TryFromDouble(h.points, line.points);
    line.data = DataDigest(h.header.epoch, h.header.month, h.players);
    s.boards.push_back(line);
    for (RawPlayer p : h.players) {
      p.board = static_cast<std::uint16_t>(rank);
      m.players.push_back(p);
    }
    h.players = {};
  }
  std::stable_sort(m.players.begin(), m.players.end(), [](const RawPlayer& a, const RawPlayer& b) {
    return a.total.OrderKey() > b.total.OrderKey();
  });
  // Boards that sent nothing for this month still show, with no players.
  auto listed = [&](const std::string& address) {
    return std::any_of(s.boards.begin(), s.boards.end(), [&](const BoardLine& b) { return b.address == address; });
  };
  for (const auto& [address, r] : state.boards) {
    if (listed(address)) continue;
    for (const MemberBoard& member : config.members) {
      if (member.address != address || r.epoch != state.epoch) continue;
      BoardLine line;
      line.address = address;
      line.tag = member.tag;
      line.version = r.version;
      line.heard = r.heard;
      line.sequence = r.sequence;
      line.month = r.month;
      s.boards.push_back(line);
    }
  }
  s.hallOfFame = state.hallOfFame;
}

// What the standings say, leaving out when they were made and when each
// board was last heard, so that only news makes new standings.
std::string StandingsDigest(Merged& m) {
  Standings& s = m.standings;
  const Header header = s.header;
  std::vector<std::pair<std::int64_t, std::uint32_t>> boards;
  for (BoardLine& b : s.boards) {
    boards.emplace_back(b.heard, b.sequence);
    b.heard = 0;
    b.sequence = 0;
  }
  s.header.time = 0;
  s.header.sequence = 0;
  const std::string digest = Digest(EncodeStandings(s, m.players));
  s.header = header;
  for (std::size_t i = 0; i < boards.size(); ++i) std::tie(s.boards[i].heard, s.boards[i].sequence) = boards[i];
  return digest;
}

// The month's best player of all the snapshots held for it.
bool BestOfMonth(const LeagueConfig& config, const State& state, const Month& month, Fresh& fresh,
                 Champion& champion) {
  const std::vector<HeldSnapshot> held = HeldSnapshots(config, state, month, fresh);
  const RawPlayer* best = nullptr;
  const std::string* tag = nullptr;
  for (const HeldSnapshot& h : held) {
    for (const RawPlayer& p : h.players) {
      if (best == nullptr || p.total.OrderKey() > best->total.OrderKey()) {
        best = &p;
        tag = &h.tag;
      }
    }
  }
  if (best == nullptr) return false;
  champion = Champion{month, DecodePlayerLine(best->line).name, *tag, best->total};
  return true;
}

std::string ChampionText(const Champion& c) { return c.name + " of " + c.tag; }

// The snapshots kept of months gone: those before the month closed last,
// and that one too once its late snapshots are no longer taken.
void PruneStoredMonths(const State& state, const Moment& clock) {
  if (state.closedMonth.month == 0) return;
  const int closed = state.closedMonth.year * 100 + state.closedMonth.month;
  const bool lateOver = clock.seconds >= state.closedAt + kLateSnapshotSeconds;
  std::vector<std::string> names;
  (void)ListFiles(kBoardsFolder, names);  // pruning is tidying: what is not pruned now is next time
  for (const std::string& name : names) {
    // Stored as STEM.YYYYMM.dat.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || name.size() < dot + 7) continue;
    const int yyyymm = std::atoi(name.substr(dot + 1, 6).c_str());
    if (yyyymm < closed || (yyyymm == closed && lateOver)) (void)DeleteFile(std::string(kBoardsFolder) + "/" + name);
  }
}

void CloseMonths(const LeagueConfig& config, const Moment& clock, const LogLine& log, State& state, Fresh& fresh) {
  const Month today{clock.today.year, clock.today.month};
  if (state.openMonth.month == 0) {
    state.openMonth = DataMonth(clock);
    return;
  }
  const bool past = today > state.openMonth.Next() ||
                    (today == state.openMonth.Next() && clock.today.day > kMonthGraceDays);
  if (!past) return;
  if (Champion champion; BestOfMonth(config, state, state.openMonth, fresh, champion)) {
    state.hallOfFame.push_back(champion);
    log("League: the champion of " + MonthText(state.openMonth) + " is " + ChampionText(champion));
  }
  state.closedMonth = state.openMonth;
  state.closedAt = clock.seconds;
  state.openMonth = today;
}

// A snapshot of the month closed last that came after its closing: the
// month's champion is found again, and a change is logged and noted for
// the status.
void TakeLateSnapshots(const LeagueConfig& config, const LogLine& log, State& state, Fresh& fresh) {
  const auto late = std::find_if(fresh.begin(), fresh.end(), [&](const auto& taken) {
    return taken.second.header.month == state.closedMonth && taken.second.header.epoch == state.epoch;
  });
  if (state.closedMonth.month == 0 || late == fresh.end()) return;
  const std::string sender = late->second.header.sender;
  Champion champion;
  if (!BestOfMonth(config, state, state.closedMonth, fresh, champion)) return;
  const auto held = std::find_if(state.hallOfFame.begin(), state.hallOfFame.end(),
                                 [&](const Champion& c) { return c.month == state.closedMonth; });
  if (held != state.hallOfFame.end() && held->name == champion.name && held->tag == champion.tag &&
      held->score.OrderKey() == champion.score.OrderKey()) {
    return;
  }
  std::string note = "the champion of " + MonthText(state.closedMonth) + " is now " + ChampionText(champion);
  if (held != state.hallOfFame.end()) {
    note += " in place of " + ChampionText(*held);
    *held = champion;
  } else {
    const auto after = std::find_if(state.hallOfFame.begin(), state.hallOfFame.end(),
                                    [&](const Champion& c) { return c.month > state.closedMonth; });
    state.hallOfFame.insert(after, champion);
  }
  note += ", after a late snapshot of " + sender;
  log("League: " + note);
  state.notes.push_back(note);
  constexpr std::size_t kNotesKept = 12;
  if (state.notes.size() > kNotesKept) state.notes.erase(state.notes.begin());
}

bool HubWork(const LeagueConfig& config, const Moment& clock, const LogLine& log, const SecretKey& key, State& state,
             RunReport& report, Fresh& fresh, std::string& error) {
  // The hub is a board of the league too: its own snapshot is held as a
  // member's would be.
  Snapshot own = SnapshotOfThisBoard(config, clock);
  own.header.epoch = state.epoch;
  const std::string data = Hex(DataDigest(own));
  if (data != state.sentDigest || !FileExistsOnDisk(StoredSnapshotPath(config.address, own.header.month))) {
    own.header.sequence = ++state.sequence;
    const std::string bytes = SignedFile(EncodeSnapshot(own), key);
    // One not kept is made again next run (its absence is looked for above).
    (void)PlaceFile(StoredSnapshotPath(config.address, own.header.month), bytes, 0644);
    BoardRecord& r = state.boards[config.address];
    r = BoardRecord{state.epoch, own.header.sequence, clock.seconds, FM_VERSION, 0, own.header.month};
    state.sentDigest = data;
  }
  CloseMonths(config, clock, log, state, fresh);
  TakeLateSnapshots(config, log, state, fresh);
  PruneStoredMonths(state, clock);

  Merged merged;
  Merge(config, state, clock, fresh, merged);
  const std::string digest = StandingsDigest(merged);
  // When each board was last heard is left out of the digest; the standings
  // carry it all the same at most a day old, so that no member thinks a
  // board quiet that the hub hears from every day.
  const bool heardSince = std::any_of(state.boards.begin(), state.boards.end(), [&](const auto& b) {
    return b.first != config.address && b.second.epoch == state.epoch && b.second.heard > state.standingsTime;
  });
  const bool heardDue = heardSince && clock.seconds - state.standingsTime >= kHeartbeatSeconds;
  if (digest != state.standingsDigest || heardDue || !FileExistsOnDisk(kStandingsFile)) {
    merged.standings.header.sequence = ++state.standingsSequence;
    std::string bytes = EncodeStandings(merged.standings, merged.players);
    merged = Merged{};
    bytes += Sign(bytes, key);
    if (int failed = PlaceFile(kStandingsFile, bytes, 0644); failed != 0) {
      error = std::string(kStandingsFile) + ": cannot be written (" + std::strerror(failed) + ")";
      return false;
    }
    state.standingsDigest = digest;
    state.standingsTime = clock.seconds;
    report.merged = true;
  }
  // Every member that has not taken the newest standings gets them, unless
  // a copy is still on its way: a lost file heals, a late joiner gets all.
  Header h = NewHeader(config, state, FileKind::Standings, clock);
  h.sequence = state.standingsSequence;
  const std::string name = LeagueFileName(h);
  for (const MemberBoard& m : config.members) {
    const auto record = state.boards.find(m.address);
    const std::uint32_t acked =
        record != state.boards.end() && record->second.epoch == state.epoch ? record->second.acked : 0;
    const std::string box = MemberOutbox(config, m.tag);
    const bool due = report.merged || (acked < state.standingsSequence && Pending(box, kStandingsExtension).empty());
    if (!due) continue;
    // One file for every member: linked, not copied, where it can be.
    if (!Send(box, name, {}, kStandingsExtension, report, error, kStandingsFile)) return false;
  }
  return true;
}

}  // namespace

std::string LeagueFileName(const Header& header) {
  const std::string key = header.sender + "|" + std::to_string(header.epoch) + "|" + std::to_string(header.sequence) +
                          "|" + std::to_string(static_cast<int>(header.kind));
  const std::string digest = Digest(key);
  // Forty bits of the digest in base 36: eight characters.
  std::uint64_t n = std::stoull(digest.substr(0, 10), nullptr, 16);
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name(8, '0');
  for (int i = 7; i >= 0; --i) {
    name[static_cast<std::size_t>(i)] = kDigits[n % 36];
    n /= 36;
  }
  return name + (header.kind == FileKind::Snapshot ? kSnapshotExtension : kStandingsExtension);
}

Snapshot SnapshotOfThisBoard(const LeagueConfig& config, const Moment& clock) {
  Snapshot s;
  s.header.kind = FileKind::Snapshot;
  s.header.league = config.league;
  s.header.sender = config.address;
  s.header.time = clock.seconds;
  s.header.version = FM_VERSION;
  s.header.month = DataMonth(clock);
  const DataStore board;
  ScanPlayers(board, [&](std::int16_t, const PlayerRecord& p) {
    AddPlayer(s, p);
    return true;
  });
  return s;
}

bool RunLeague(const LeagueConfig& config, const Moment& clock, const LogLine& log, RunReport& report,
               std::string& error) {
  report = RunReport{};
  if (!MakeFolder(kQuarantineFolder, error)) return false;
  FolderLock lock;
  if (int failed = lock.Take(kRunLockFile, kRunLockWaitMilliseconds); failed != 0) {
    error = std::string(kRunLockFile) + ": " +
            (failed == EWOULDBLOCK ? std::string("another league run held it for two minutes") : std::strerror(failed));
    return false;
  }
  SecretKey key;
  if (!LoadSecretKey(key, error)) return false;
  std::vector<std::string> arrived;
  if (int failed = ListFiles(config.inbound, arrived); failed == ENOENT) {
    error = config.inbound + ": the inbound folder does not exist";
    return false;
  } else if (failed != 0) {
    error = config.inbound + ": the inbound folder cannot be listed (" + std::strerror(failed) + ")";
    return false;
  }
  if (!MakeFolder(config.outbound, error)) return false;
  if (config.role == Role::Hub && !MakeFolder(kBoardsFolder, error)) return false;
  State state;
  if (!LoadState(state, error)) return false;
  Fresh fresh;
  ImportInbound(config, std::move(arrived), clock, log, state, report, fresh);
  const bool worked = config.role == Role::Hub ? HubWork(config, clock, log, key, state, report, fresh, error)
                                               : MemberExport(config, clock, key, state, report, error);
  const bool saved = SaveState(state, error);
  return worked && saved;
}

bool ResetLeague(const LeagueConfig& config, const LogLine& log, std::uint32_t& newEpoch, std::string& error) {
  if (config.role != Role::Hub) {
    error = "only the hub starts a new epoch; this board is a member";
    return false;
  }
  if (!MakeFolder(kQuarantineFolder, error)) return false;
  FolderLock lock;
  if (int failed = lock.Take(kRunLockFile, kRunLockWaitMilliseconds); failed != 0) {
    error = std::string(kRunLockFile) + ": " + std::strerror(failed);
    return false;
  }
  State state;
  if (!LoadState(state, error)) return false;
  ++state.epoch;
  state.sentDigest.clear();
  state.standingsDigest.clear();
  for (auto& [address, r] : state.boards) r.acked = 0;
  std::vector<std::string> names;
  // Tidying only: a snapshot of an older epoch left behind is set aside by its epoch.
  (void)ListFiles(kBoardsFolder, names);
  for (const std::string& name : names) (void)DeleteFile(std::string(kBoardsFolder) + "/" + name);
  newEpoch = state.epoch;
  log("League: a new epoch, " + std::to_string(state.epoch) + ": files of older epochs are set aside from now on");
  return SaveState(state, error);
}

bool LoadStandings(Standings& standings) {
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(kStandingsFile, bytes, kMaxFileBytes) != 0) return false;
  LeagueFile file;
  std::string detail;
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (ReadLeagueFile(view, file, detail) != Problem::None || file.header.kind != FileKind::Standings) return false;
  standings = std::move(file.standings);
  return true;
}

bool ReadLeagueStatus(const LeagueConfig& config, const Moment& clock, LeagueStatus& status, std::string& error) {
  status = LeagueStatus{};
  State state;
  if (!LoadState(state, error)) return false;
  status.epoch = state.epoch;
  status.standingsSequence = state.standingsSequence;
  status.haveStandings = LoadStandings(status.standings);
  status.notes = state.notes;
  std::vector<OtherEntry> others;
  (void)ListOtherEntries(config.inbound, others);  // the status only: an unlistable inbound stops the run
  std::sort(others.begin(), others.end(), [](const OtherEntry& a, const OtherEntry& b) { return a.name < b.name; });
  for (const OtherEntry& e : others) {
    status.strays.push_back({Printable(e.name), e.kind + ", which no league run takes"});
  }
  std::vector<std::pair<std::string, std::string>> boards;
  if (config.role == Role::Hub) {
    boards.emplace_back(config.address, config.tag);
    for (const MemberBoard& m : config.members) boards.emplace_back(m.address, m.tag);
  } else {
    for (const BoardLine& b : status.standings.boards) boards.emplace_back(b.address, b.tag);
    if (std::none_of(boards.begin(), boards.end(), [&](const auto& b) { return b.first == config.address; })) {
      boards.emplace_back(config.address, config.tag);
    }
  }
  for (const auto& [address, tag] : boards) {
    BoardStatus b;
    b.line.address = address;
    b.line.tag = tag;
    b.self = address == config.address;
    for (const BoardLine& line : status.standings.boards) {
      if (line.address == address) {
        b.line = line;
        b.heardOf = true;
      }
    }
    if (config.role == Role::Hub) {
      const auto r = state.boards.find(address);
      if (r != state.boards.end() && r->second.epoch == state.epoch) {
        b.heardOf = true;
        b.line.heard = r->second.heard;
        b.line.sequence = r->second.sequence;
        b.line.version = r->second.version;
      }
    } else if (b.self) {
      b.line.sequence = state.sequence;
      b.line.version = FM_VERSION;
    } else if (address == config.hub && status.haveStandings) {
      // The hub is heard whenever its standings come.
      b.line.heard = std::max<std::int64_t>(b.line.heard, status.standings.header.time);
    }
    b.quiet = !b.self && (!b.heardOf || clock.seconds - b.line.heard > kQuietSeconds);
    status.boards.push_back(b);
  }
  std::vector<std::string> names;
  (void)ListFiles(kQuarantineFolder, names);  // the status only: every run makes this folder
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (EndsWithNoCase(name, ".WHY")) continue;
    std::string why;
    bool opened = false;
    (void)ReadTextFile(std::string(kQuarantineFolder) + "/" + name + ".why", why, opened, 4096);  // else no reason
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    status.quarantined.push_back({name, why.empty() ? "no reason recorded" : why});
  }
  return true;
}

}  // namespace fm::league
