#include "league/league_hub.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#include "base/hex.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "league/league_snapshot.h"

namespace fm::league {
namespace {

struct HeldSnapshot {
  std::string address;
  std::string tag;
  Header header;
  std::string bytes;              // the whole signed file
  std::vector<RawPlayer> players;  // views into bytes, without the disqualified
  double points = 0;
  std::string data;                // DataDigest of all it sent
};

// The newest snapshot of each board for the month, with its player lines;
// a suspended member's and a disqualified player's are left out.
std::vector<HeldSnapshot> HeldSnapshots(const LeagueConfig& config, const State& state, const Month& month,
                                        Fresh& fresh) {
  std::vector<std::pair<std::string, std::string>> boards{{config.address, config.tag}};
  for (const MemberBoard& m : config.members) boards.emplace_back(m.address, m.tag);
  std::vector<HeldSnapshot> held;
  // Reserved: the player lines are views into each entry's bytes.
  held.reserve(boards.size());
  for (const auto& [address, tag] : boards) {
    if (Suspended(state, address)) continue;
    const std::string path = StoredSnapshotPath(address, month);
    if (auto taken = fresh.find(path); taken != fresh.end()) {
      if (taken->second.header.epoch == state.epoch) {
        held.push_back({address, tag, taken->second.header, std::move(taken->second.bytes), {}, 0, {}});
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
      held.push_back({address, tag, header, std::move(bytes), {}, 0, {}});
    }
    HeldSnapshot& h = held.back();
    const std::string_view signedPart = std::string_view(h.bytes).substr(0, h.bytes.size() - kSignatureBytes);
    if (!SnapshotPlayerLines(signedPart, 0, h.players)) {
      held.pop_back();
      continue;
    }
    // What the board sent, so that it finds its data held all the same.
    h.data = DataDigest(h.header.epoch, h.header.month, h.players);
    if (std::any_of(state.disqualified.begin(), state.disqualified.end(),
                    [&](const Disqualified& d) { return d.board == h.address; })) {
      std::erase_if(h.players,
                    [&](const RawPlayer& p) { return IsDisqualified(state, h.address, DecodePlayerLine(p.line).name); });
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
      line.version = std::string(ProgramVersion());
      line.heard = clock.seconds;
    }
    line.sequence = h.header.sequence;
    line.month = h.header.month;
    line.players = static_cast<std::uint32_t>(h.players.size());
    SixByteReal::TryFromDouble(h.points, line.points);
    line.data = h.data;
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
  s.rules = config.rules;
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
  AddNote(state, std::move(note));
}

// Each member whose files this run refused gets a signed notice saying
// why, holding also the lines of one still waiting in its outbox (the
// newest kNoticeLines).
bool SendNotices(const LeagueConfig& config, const Moment& clock, const SecretKey& key, State& state,
                 const Refusals& refusals, RunReport& report, std::string& error) {
  for (const auto& refused : refusals) {
    const std::string& address = refused.first;
    const std::vector<std::string>& lines = refused.second;
    const auto member = std::find_if(config.members.begin(), config.members.end(),
                                     [&](const MemberBoard& m) { return m.address == address; });
    if (member == config.members.end()) continue;
    const std::string box = MemberOutbox(config, member->tag);
    Notice notice;
    for (const std::string& waiting : Pending(box, kNoticeExtension)) {
      std::vector<std::uint8_t> raw;
      if (ReadWholeFile(box + "/" + waiting, raw, kMaxFileBytes) != 0) continue;
      LeagueFile file;
      std::string detail;
      const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
      if (ReadLeagueFile(bytes, file, detail) != Problem::None || file.header.kind != FileKind::Notice) continue;
      notice.lines.insert(notice.lines.end(), file.notice.lines.begin(), file.notice.lines.end());
    }
    for (const std::string& line : lines) notice.lines.push_back(Printable(line));
    if (notice.lines.size() > kNoticeLines) {
      notice.lines.erase(notice.lines.begin(), notice.lines.end() - static_cast<std::ptrdiff_t>(kNoticeLines));
    }
    notice.header = NewHeader(config, state, FileKind::Notice, clock);
    notice.header.sequence = ++state.noticeSequence;
    if (!Send(box, LeagueFileName(notice.header), SignedFile(EncodeNotice(notice), key), kNoticeExtension, report,
              error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool HubWork(const LeagueConfig& config, const Moment& clock, const LogLine& log, const SecretKey& key, State& state,
             RunReport& report, Fresh& fresh, const Refusals& refusals, std::string& error) {
  // The hub is a board of the league too: its own snapshot is held as a
  // member's would be.
  Snapshot own = SnapshotOfThisBoard(config, clock);
  own.header.epoch = state.epoch;
  const std::string data = HexText(DataDigest(own));
  // Its own players under other settings than it states for the league are
  // held no more than a member's would be (what it held before stays).
  if (std::string why; !RulesHold(config.rules, own.rules, why)) {
    if (state.refusedKey != RefusedKey(data, own.rules)) {
      log("League: this hub's own snapshot is left out, " + std::string(ProblemText(Problem::OtherRules)) + ": " + why);
      state.refusedKey = RefusedKey(data, own.rules);
    }
  } else if (data != state.sentDigest ||
             !FileExistsOnDisk(StoredSnapshotPath(config.address, own.header.month))) {
    own.header.sequence = ++state.sequence;
    const std::string bytes = SignedFile(EncodeSnapshot(own), key);
    // One not kept is made again next run (its absence is looked for above).
    (void)PlaceFile(StoredSnapshotPath(config.address, own.header.month), bytes, 0644);
    BoardRecord& r = state.boards[config.address];
    r = BoardRecord{state.epoch, own.header.sequence, clock.seconds, std::string(ProgramVersion()), 0, own.header.month, 0, true,
                    own.rules};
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
  return SendNotices(config, clock, key, state, refusals, report, error);
}

bool ResetLeague(const LeagueConfig& config, const LogLine& log, std::uint32_t& newEpoch, std::string& error) {
  return ChangeState(config, "starts a new epoch", [&](State& state, std::string&) {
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
    return true;
  }, error);
}

}  // namespace fm::league
