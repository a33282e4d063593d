#include "league/league_hub.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <queue>
#include <utility>

#include "base/hex.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "league/league_snapshot.h"

namespace fm::league {
namespace {

// One board's newest snapshot of a month, as the hub keeps it.
struct HeldSnapshot {
  std::string address;
  std::string tag;
  Header header;
  std::string bytes;               // the whole signed file
  std::vector<RawPlayer> players;  // views into bytes
  std::vector<bool> left;          // by player: disqualified, left out of the standings and the champion
  double points = 0;               // of the players not left out
  std::string data;                // DataDigest of all it sent
};

// Calls `use` with each board's newest snapshot of the month held (the hub
// first, then the members as league.cfg lists them), one at a time, so
// that the hub holds one board's players at a time; a suspended member's
// is left out.
void ForEachHeldSnapshot(const LeagueConfig& config, const State& state, const Month& month,
                         const std::function<void(HeldSnapshot&)>& use) {
  std::vector<std::pair<std::string, std::string>> boards{{config.address, config.tag}};
  for (const MemberBoard& m : config.members) boards.emplace_back(m.address, m.tag);
  for (const auto& board : boards) {
    const std::string& address = board.first;
    const std::string& tag = board.second;
    if (Suspended(state, address)) continue;
    std::vector<std::uint8_t> raw;
    if (ReadWholeFile(StoredSnapshotPath(address, month), raw, kMaxFileBytes) != 0) continue;
    HeldSnapshot h{address, tag, {}, std::string(raw.begin(), raw.end()), {}, {}, 0, {}};
    raw = {};
    LeagueFile file;
    std::string detail;
    // Read whole when it was taken: its players are read below.
    if (ReadLeagueHeader(h.bytes, file, detail) != Problem::None) continue;
    if (file.header.epoch != state.epoch || file.header.kind != FileKind::Snapshot) continue;
    h.header = file.header;
    file = LeagueFile{};
    const std::string_view signedPart = std::string_view(h.bytes).substr(0, h.bytes.size() - kSignatureBytes);
    if (!SnapshotPlayerLines(signedPart, 0, h.players)) continue;
    // What the board sent, so that it finds its data held all the same: as
    // it was taken, when this is the snapshot taken.
    const auto record = state.boards.find(address);
    std::optional<std::string> taken;
    if (record != state.boards.end() && record->second.epoch == h.header.epoch &&
        record->second.month == h.header.month && record->second.sequence == h.header.sequence) {
      taken = BytesOfHex(record->second.data);
    }
    h.data = taken && taken->size() == kDataDigestBytes ? *taken : DataDigest(h.header.epoch, h.header.month, h.players);
    const bool anyLeft = std::any_of(state.disqualified.begin(), state.disqualified.end(),
                                     [&](const Disqualified& d) { return d.board == address; });
    h.left.assign(h.players.size(), false);
    for (std::size_t i = 0; i < h.players.size(); ++i) {
      h.left[i] = anyLeft && IsDisqualified(state, address, DecodePlayerLine(h.players[i].line).name);
      if (!h.left[i]) h.points += h.players[i].total.ToDouble();
    }
    use(h);
  }
}

// The standings of the open month, before they are made for each board:
// boards by their points, the league's best players, and each board's
// players' league places (players by their total scores; among equal
// scores the board placed higher first, then the board's own order).
struct Merged {
  Standings standings;  // every board's line without its data, the best players, the hall of fame
  std::vector<std::string> data;                 // by board place: the DataDigest of its snapshot
  std::vector<std::vector<std::uint32_t>> places;  // by board place: its players' league places, best first
};

// A board of the merge: its line, its players' order keys best first and
// the lines of its best kTopPlayers (of those not left out), and which of
// all its players in that order are left out.
struct RankedBoard {
  BoardLine line;
  std::vector<std::int64_t> keys;
  std::vector<std::string> best;
  std::vector<bool> left;
  double points = 0;
};

void Merge(const LeagueConfig& config, const State& state, const Moment& clock, Merged& m) {
  std::vector<RankedBoard> ranked;
  ForEachHeldSnapshot(config, state, state.openMonth, [&](HeldSnapshot& h) {
    RankedBoard b;
    b.line.address = h.address;
    b.line.tag = h.tag;
    const auto record = state.boards.find(h.address);
    b.line.version = record != state.boards.end() ? record->second.version : std::string(ProgramVersion());
    b.line.heard = record != state.boards.end() ? record->second.heard : clock.seconds;
    b.line.sequence = h.header.sequence;
    b.line.month = h.header.month;
    b.line.players = static_cast<std::uint32_t>(std::count(h.left.begin(), h.left.end(), false));
    SixByteReal::TryFromDouble(h.points, b.line.points);
    b.line.data = h.data;
    b.points = h.points;
    std::vector<std::size_t> order(h.players.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return h.players[x].total.OrderKey() > h.players[y].total.OrderKey();
    });
    b.keys.reserve(b.line.players);
    b.left.reserve(order.size());
    for (std::size_t i : order) {
      b.left.push_back(h.left[i]);
      if (h.left[i]) continue;
      if (b.best.size() < kTopPlayers) b.best.emplace_back(h.players[i].line);
      b.keys.push_back(h.players[i].total.OrderKey());
    }
    ranked.push_back(std::move(b));
  });
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const RankedBoard& x, const RankedBoard& y) { return x.points > y.points; });
  Standings& s = m.standings;
  s.header = NewHeader(config, state, FileKind::Standings, clock);
  s.header.month = state.openMonth;
  m.places.resize(ranked.size());
  // Every board's players at once, the best first: the next of each board
  // waits in the queue.
  using Next = std::pair<std::int64_t, std::size_t>;  // key, board place
  auto later = [](const Next& x, const Next& y) { return x.first != y.first ? x.first < y.first : x.second > y.second; };
  std::priority_queue<Next, std::vector<Next>, decltype(later)> queue(later);
  for (std::size_t b = 0; b < ranked.size(); ++b) {
    s.boards.push_back(ranked[b].line);
    m.data.push_back(std::move(s.boards.back().data));
    s.boards.back().data.clear();
    m.places[b].reserve(ranked[b].keys.size());
    if (!ranked[b].keys.empty()) queue.emplace(ranked[b].keys[0], b);
  }
  std::uint32_t place = 0;
  while (!queue.empty()) {
    const std::size_t b = queue.top().second;
    queue.pop();
    const std::size_t at = m.places[b].size();
    m.places[b].push_back(++place);
    if (place <= kTopPlayers) s.players.push_back({static_cast<std::uint16_t>(b), DecodePlayerLine(ranked[b].best[at])});
    if (at + 1 < ranked[b].keys.size()) {
      queue.emplace(ranked[b].keys[at + 1], b);
    } else {
      ranked[b].keys = {};
    }
  }
  s.leaguePlayers = place;
  // A player left out has no place (0) among its board's.
  for (std::size_t b = 0; b < ranked.size(); ++b) {
    if (std::find(ranked[b].left.begin(), ranked[b].left.end(), true) == ranked[b].left.end()) continue;
    std::vector<std::uint32_t> all;
    all.reserve(ranked[b].left.size());
    std::size_t next = 0;
    for (const bool left : ranked[b].left) all.push_back(left ? 0 : m.places[b][next++]);
    m.places[b] = std::move(all);
  }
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
      m.data.emplace_back();
      m.places.emplace_back();
    }
  }
  s.hallOfFame = state.hallOfFame;
  s.rules = config.rules;
}

// What the standings say, leaving out when they were made and when each
// board was last heard, so that only news makes new standings. Each
// board's data stands for its players' places.
std::string StandingsDigest(const Merged& m) {
  Standings s = m.standings;
  s.header.time = 0;
  s.header.sequence = 0;
  for (std::size_t b = 0; b < s.boards.size(); ++b) {
    s.boards[b].heard = 0;
    s.boards[b].sequence = 0;
    s.boards[b].data = m.data[b];
  }
  return Digest(EncodeStandings(s));
}

// The month's best player of all the snapshots held for it.
bool BestOfMonth(const LeagueConfig& config, const State& state, const Month& month, Champion& champion) {
  bool found = false;
  ForEachHeldSnapshot(config, state, month, [&](HeldSnapshot& h) {
    for (std::size_t i = 0; i < h.players.size(); ++i) {
      const RawPlayer& p = h.players[i];
      if (h.left[i]) continue;
      if (!found || p.total.OrderKey() > champion.score.OrderKey()) {
        champion = Champion{month, DecodePlayerLine(p.line).name, h.tag, p.total};
        found = true;
      }
    }
  });
  return found;
}

// The standings made for each board, signed: the members' kept in
// league/published/ to be sent, the hub's own as its standings.dat. False
// with `error` when any cannot be made or kept: then none is sent.
bool Publish(const LeagueConfig& config, const SecretKey& key, Merged& m, std::string& error) {
  if (!MakeFolder(kPublishedFolder, error)) return false;
  std::vector<std::pair<std::string, std::string>> recipients;  // address, where its standings go
  for (const MemberBoard& member : config.members) {
    recipients.emplace_back(member.address, PublishedStandingsPath(member.address));
  }
  recipients.emplace_back(config.address, kStandingsFile);
  Standings& s = m.standings;
  for (const auto& recipient : recipients) {
    const std::string& address = recipient.first;
    const std::string& path = recipient.second;
    const auto own = std::find_if(s.boards.begin(), s.boards.end(), [&](const BoardLine& b) { return b.address == address; });
    const std::size_t b = static_cast<std::size_t>(own - s.boards.begin());
    s.recipient = address;
    if (own != s.boards.end()) {
      own->data = m.data[b];
      s.ownPlaces = std::move(m.places[b]);
    }
    std::string bytes = EncodeStandings(s);
    bytes += Sign(bytes, key);
    if (own != s.boards.end()) {
      own->data.clear();
      m.places[b] = std::move(s.ownPlaces);
    }
    s.ownPlaces.clear();
    if (bytes.size() > kMaxFileBytes) {
      error = "the standings for " + address + " would take " + std::to_string(bytes.size()) +
              " bytes, more than a league file may hold (" + std::to_string(kMaxFileBytes >> 20) + " MB)";
      return false;
    }
    // A member's is not waited onto the disk: one lost is made again by the
    // next publish, at the latest a day later (heardDue).
    if (int failed = PlaceFile(path, bytes, 0644, path == kStandingsFile); failed != 0) {
      error = path + ": cannot be written (" + std::strerror(failed) + ")";
      return false;
    }
  }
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

// True when it opened a month.
bool CloseMonths(const LeagueConfig& config, const Moment& clock, const LogLine& log, State& state) {
  const Month today{clock.today.year, clock.today.month};
  if (state.openMonth.month == 0) {
    state.openMonth = DataMonth(clock);
    return true;
  }
  const bool past = today > state.openMonth.Next() ||
                    (today == state.openMonth.Next() && clock.today.day > kMonthGraceDays);
  if (!past) return false;
  if (Champion champion; BestOfMonth(config, state, state.openMonth, champion)) {
    state.hallOfFame.push_back(champion);
    log("League: the champion of " + MonthText(state.openMonth) + " is " + ChampionText(champion));
  }
  state.closedMonth = state.openMonth;
  state.closedAt = clock.seconds;
  state.openMonth = today;
  return true;
}

// A snapshot of the month closed last that came after its closing: the
// month's champion is found again, and a change is logged and noted for
// the status. True when the hall of fame changed.
bool TakeLateSnapshots(const LeagueConfig& config, const LogLine& log, State& state, const Fresh& fresh) {
  const auto late = std::find_if(fresh.begin(), fresh.end(), [&](const auto& taken) {
    return taken.second.header.month == state.closedMonth && taken.second.header.epoch == state.epoch;
  });
  if (state.closedMonth.month == 0 || late == fresh.end()) return false;
  const std::string sender = late->second.header.sender;
  Champion champion;
  if (!BestOfMonth(config, state, state.closedMonth, champion)) return false;
  const auto held = std::find_if(state.hallOfFame.begin(), state.hallOfFame.end(),
                                 [&](const Champion& c) { return c.month == state.closedMonth; });
  if (held != state.hallOfFame.end() && held->name == champion.name && held->tag == champion.tag &&
      held->score.OrderKey() == champion.score.OrderKey()) {
    return false;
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
  return true;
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
  // What of league.cfg the standings show: its boards and its game settings.
  std::string shown = config.address + " " + config.tag + " " + std::to_string(config.rules.rollsPerDay) + " " +
                      std::to_string(config.rules.jackpotLimit.OrderKey());
  for (const MemberBoard& m : config.members) shown += "\n" + m.address + " " + m.tag;
  const std::string configDigest = HexText(Digest(shown));
  bool news = configDigest != state.configDigest ||
              std::any_of(fresh.begin(), fresh.end(), [](const auto& taken) { return taken.second.news; });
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
    KeepOwnSnapshot(data, bytes);
    BoardRecord& r = state.boards[config.address];
    r = BoardRecord{state.epoch, own.header.sequence, clock.seconds, std::string(ProgramVersion()), 0,
                    own.header.month, 0, true, own.rules, data};
    state.sentDigest = data;
    news = true;
  }
  own = Snapshot{};
  news = CloseMonths(config, clock, log, state) || news;
  news = TakeLateSnapshots(config, log, state, fresh) || news;
  PruneStoredMonths(state, clock);

  // When each board was last heard is left out of the digest; the standings
  // carry it all the same at most a day old, so that no member thinks a
  // board quiet that the hub hears from every day.
  const bool heardSince = std::any_of(state.boards.begin(), state.boards.end(), [&](const auto& b) {
    return b.first != config.address && b.second.epoch == state.epoch && b.second.heard > state.standingsTime;
  });
  const bool heardDue = heardSince && clock.seconds - state.standingsTime >= kHeartbeatSeconds;
  const bool unpublished =
      state.standingsDigest.empty() || !state.publishFailure.empty() || !FileExistsOnDisk(kStandingsFile) ||
      std::any_of(config.members.begin(), config.members.end(),
                  [](const MemberBoard& m) { return !FileExistsOnDisk(PublishedStandingsPath(m.address)); });
  // With nothing new the boards' snapshots are not even read.
  if (news || heardDue || unpublished) {
    Merged merged;
    Merge(config, state, clock, merged);
    const std::string digest = StandingsDigest(merged);
    if (digest != state.standingsDigest || heardDue || unpublished) {
      merged.standings.header.sequence = state.standingsSequence + 1;
      if (!Publish(config, key, merged, error)) {
        error = "the standings could not be published: " + error;
        state.publishFailure = error;
        state.publishFailedAt = clock.seconds;
        return false;
      }
      ++state.standingsSequence;
      state.publishFailure.clear();
      state.publishFailedAt = 0;
      state.standingsDigest = digest;
      state.standingsTime = clock.seconds;
      report.merged = true;
    }
    state.configDigest = configDigest;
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
    // Linked, not copied, where it can be.
    if (!Send(box, name, {}, kStandingsExtension, report, error, PublishedStandingsPath(m.address))) return false;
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
