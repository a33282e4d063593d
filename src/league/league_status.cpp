#include "league/league.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/hex.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "league/league_snapshot.h"
#include "league/league_state.h"

namespace fm::league {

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

std::vector<PlacedPlayer> OwnPlayersPlaced(const Standings& standings) {
  std::vector<PlacedPlayer> placed;
  const auto own = std::find_if(standings.boards.begin(), standings.boards.end(),
                                [&](const BoardLine& b) { return b.address == standings.recipient; });
  if (standings.recipient.empty() || own == standings.boards.end() || own->data.empty()) return placed;
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(OwnSnapshotPath(HexText(own->data)), bytes, kMaxFileBytes) != 0) return placed;
  LeagueFile file;
  std::string detail;
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (ReadLeagueFile(view, file, detail) != Problem::None || file.header.kind != FileKind::Snapshot ||
      file.snapshot.players.size() != standings.ownPlaces.size()) {
    return placed;
  }
  RankOrder(file.snapshot.players);
  placed.reserve(standings.ownPlaces.size());
  for (std::size_t i = 0; i < standings.ownPlaces.size(); ++i) {
    if (standings.ownPlaces[i] != 0) placed.push_back({standings.ownPlaces[i], std::move(file.snapshot.players[i])});
  }
  return placed;
}

bool ReadLeagueStatus(const LeagueConfig& config, const Moment& clock, LeagueStatus& status, std::string& error) {
  status = LeagueStatus{};
  State state;
  if (!LoadState(state, error)) return false;
  status.epoch = state.epoch;
  status.standingsSequence = state.standingsSequence;
  status.haveStandings = LoadStandings(status.standings);
  status.notes = state.notes;
  status.publishFailure = state.publishFailure;
  status.publishFailedAt = state.publishFailedAt;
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
        b.hasRules = r->second.hasRules;
        b.rules = r->second.rules;
      }
    } else if (b.self) {
      b.line.sequence = state.sequence;
      b.line.version = std::string(ProgramVersion());
      b.hasRules = true;
      b.rules = ThisBoardsRules();
    } else if (address == config.hub && status.haveStandings) {
      // The hub is heard whenever its standings come.
      b.line.heard = std::max<std::int64_t>(b.line.heard, status.standings.header.time);
    }
    b.quiet = !b.self && (!b.heardOf || clock.seconds - b.line.heard > kQuietSeconds);
    status.boards.push_back(b);
  }
  for (const std::string& address : state.suspended) status.suspended.push_back(TagOf(config, address));
  for (const Disqualified& d : state.disqualified) status.disqualified.emplace_back(TagOf(config, d.board), d.name);
  status.leagueRules = config.role == Role::Hub ? config.rules : status.standings.rules;
  status.ownRules = ThisBoardsRules();
  (void)RulesHold(status.leagueRules, status.ownRules, status.ownRulesDiffer);
  status.noticeTime = state.noticeTime;
  status.notices = state.notices;
  for (const auto& [name, seen] : state.otherLeague) {
    std::vector<std::uint8_t> bytes;
    if (ReadWholeFile(config.inbound + "/" + name, bytes, kMaxFileBytes) != 0) continue;  // gone since
    const std::string league = FileLeague(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    status.otherLeague.push_back({Printable(name), "league " + league});
  }
  std::vector<std::string> names;
  (void)ListFiles(kQuarantineFolder, names);  // the status only: every run makes this folder
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (EndsWithIgnoringAsciiCase(name, ".WHY")) continue;
    std::string why;
    bool opened = false;
    (void)ReadTextFile(std::string(kQuarantineFolder) + "/" + name + ".why", why, opened, 4096);  // else no reason
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    status.quarantined.push_back({name, why.empty() ? "no reason recorded" : why});
  }
  return true;
}

}  // namespace fm::league
