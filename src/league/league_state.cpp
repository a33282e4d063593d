#include "league/league_state.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/format.h"
#include "base/hex.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"

namespace fm::league {

namespace {

using Json = nlohmann::json;

// Within the state's parse: a text that is not hex digits is damage.
std::string Unhex(const std::string& hex) {
  std::optional<std::string> bytes = BytesOfHex(hex);
  if (!bytes) throw std::invalid_argument("\"" + hex.substr(0, 40) + "\" is not hex digits");
  return *std::move(bytes);
}

Json MonthJson(const Month& m) { return Json::array({m.year, m.month}); }
Month MonthOf(const Json& j) {
  if (!j.is_array() || j.size() != 2) return {};
  return Month{j[0].get<int>(), j[1].get<int>()};
}

std::string RealText(SixByteReal value) { return HexText(value.bytes()); }
SixByteReal RealOf(const std::string& hex) {
  const std::string bytes = Unhex(hex);
  std::array<std::uint8_t, 6> raw{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
  return SixByteReal::FromBytes(raw);
}

}  // namespace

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
    state.publishFailure = j.value("publish_failure", "");
    state.configDigest = j.value("config_digest", "");
    state.publishFailedAt = j.value("publish_failed_at", std::int64_t{0});
    state.finalName = j.value("final_name", "");
    for (const Json& note : j.value("notes", Json::array())) state.notes.push_back(Unhex(note.get<std::string>()));
    const Json& hall = j.at("hall_of_fame");
    for (const Json& c : hall) {
      Champion champion{MonthOf(c.at("month")), Unhex(c.at("name").get<std::string>()),
                        c.at("tag").get<std::string>(), RealOf(c.at("score").get<std::string>())};
      if (!IsPrintable(champion.name)) champion.name = "?";
      state.hallOfFame.push_back(champion);
    }
    for (const Json& a : j.value("suspended", Json::array())) state.suspended.push_back(a.get<std::string>());
    for (const Json& d : j.value("disqualified", Json::array())) {
      state.disqualified.push_back({d.at("board").get<std::string>(), Unhex(d.at("name").get<std::string>())});
    }
    state.noticeSequence = j.value("notice_sequence", 0u);
    state.noticeTime = j.value("notice_time", std::int64_t{0});
    state.refusedKey = j.value("refused", "");
    for (const Json& n : j.value("notices", Json::array())) state.notices.push_back(Unhex(n.get<std::string>()));
    const Json otherLeague = j.value("other_league", Json::object());
    for (const auto& [name, seen] : otherLeague.items()) {
      state.otherLeague[Unhex(name)] = seen.get<std::int64_t>();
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
      r.data = b.value("data", "");
      if (b.contains("rolls")) {
        r.hasRules = true;
        r.rules = GameRules{b.at("rolls").get<std::int16_t>(), RealOf(b.at("jackpot").get<std::string>()),
                            RealOf(b.at("jackpot_start").get<std::string>())};
      }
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
  j["publish_failure"] = state.publishFailure;
  j["config_digest"] = state.configDigest;
  j["publish_failed_at"] = state.publishFailedAt;
  j["final_name"] = state.finalName;
  Json notes = Json::array();
  for (const std::string& note : state.notes) notes.push_back(HexText(note));
  j["notes"] = notes;
  Json hall = Json::array();
  for (const Champion& c : state.hallOfFame) {
    // Names are CP437 and JSON wants UTF-8: kept in hex.
    hall.push_back({{"month", MonthJson(c.month)}, {"name", HexText(c.name)}, {"tag", c.tag}, {"score", RealText(c.score)}});
  }
  j["hall_of_fame"] = hall;
  Json boards = Json::object();
  for (const auto& [address, r] : state.boards) {
    boards[address] = {{"epoch", r.epoch},     {"sequence", r.sequence}, {"heard", r.heard},
                       {"version", r.version}, {"acked", r.acked},       {"month", MonthJson(r.month)},
                       {"time", r.time},        {"data", r.data}};
    if (r.hasRules) {
      boards[address]["rolls"] = r.rules.rollsPerDay;
      boards[address]["jackpot"] = RealText(r.rules.jackpot);
      boards[address]["jackpot_start"] = RealText(r.rules.jackpotStart);
    }
  }
  j["boards"] = boards;
  j["suspended"] = state.suspended;
  Json disqualified = Json::array();
  for (const Disqualified& d : state.disqualified) disqualified.push_back({{"board", d.board}, {"name", HexText(d.name)}});
  j["disqualified"] = disqualified;
  j["notice_sequence"] = state.noticeSequence;
  j["notice_time"] = state.noticeTime;
  j["refused"] = state.refusedKey;
  Json notices = Json::array();
  for (const std::string& n : state.notices) notices.push_back(HexText(n));
  j["notices"] = notices;
  Json otherLeague = Json::object();
  for (const auto& [name, seen] : state.otherLeague) otherLeague[HexText(name)] = seen;
  j["other_league"] = otherLeague;
  if (int failed = PlaceFile(kStateFile, j.dump(1) + "\n", 0644); failed != 0) {
    error = std::string(kStateFile) + ": cannot be written (" + std::strerror(failed) + ")";
    return false;
  }
  return true;
}

// ---- names and folders ------------------------------------------------------

// A file for the league: one of its kinds' extensions, in any letter case.
// (Ours are eight characters before it; any other arrived name is read
// all the same, so that nothing in the inbound escapes the checks.)
bool IsLeagueFileName(std::string_view name) {
  return std::any_of(std::begin(kFileKinds), std::end(kFileKinds),
                     [&](const FileKindRow& row) { return EndsWithIgnoringAsciiCase(name, row.extension); });
}

const FileKindRow& KindRow(FileKind kind) {
  for (const FileKindRow& row : kFileKinds) {
    if (row.kind == kind) return row;
  }
  return kFileKinds[0];  // ReadLeagueFile reads no other kind
}

std::string BoardFileStem(const std::string& address) {
  std::string stem;
  for (char c : address) stem.push_back(c >= '0' && c <= '9' ? c : '-');
  return stem;
}

std::string PublishedStandingsPath(const std::string& address) {
  return std::string(kPublishedFolder) + "/" + BoardFileStem(address) + ".dat";
}

std::string OwnSnapshotPath(const std::string& dataHex) { return std::string(kOwnFolder) + "/" + dataHex + ".dat"; }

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

std::vector<std::string> Pending(const std::string& box, const char* extension) {
  std::vector<std::string> names, ours;
  // A box that cannot be listed has nothing cleared; placing the new file then reports why.
  (void)ListFiles(box, names);
  for (const std::string& name : names) {
    if (IsLeagueFileName(name) && EndsWithIgnoringAsciiCase(name, extension)) ours.push_back(name);
  }
  return ours;
}

bool ChangeState(const LeagueConfig& config, const char* hubWork, const std::function<bool(State&, std::string&)>& change,
                 std::string& error) {
  if (hubWork != nullptr && config.role != Role::Hub) {
    error = std::string("only the hub ") + hubWork + "; this board is a member";
    return false;
  }
  if (!MakeFolder(kQuarantineFolder, error)) return false;
  FolderLock lock;
  if (int failed = lock.Take(kRunLockFile, kRunLockWaitMilliseconds); failed != 0) {
    error = std::string(kRunLockFile) + ": " + std::strerror(failed);
    return false;
  }
  State state;
  if (!LoadState(state, error) || !change(state, error)) return false;
  return SaveState(state, error);
}

void AddNote(State& state, std::string note) {
  constexpr std::size_t kNotesKept = 12;
  state.notes.push_back(std::move(note));
  if (state.notes.size() > kNotesKept) state.notes.erase(state.notes.begin());
}

bool Suspended(const State& state, const std::string& address) {
  return std::find(state.suspended.begin(), state.suspended.end(), address) != state.suspended.end();
}

bool IsDisqualified(const State& state, const std::string& address, std::string_view name) {
  return std::any_of(state.disqualified.begin(), state.disqualified.end(), [&](const Disqualified& d) {
    return d.board == address && UpperText(d.name) == UpperText(name);
  });
}

std::string TagOf(const LeagueConfig& config, const std::string& address) {
  if (address == config.address) return config.tag;
  for (const MemberBoard& m : config.members) {
    if (m.address == address) return m.tag;
  }
  return address;
}

std::string ChampionText(const Champion& c) { return c.name + " of " + c.tag; }

std::string MonthText(const Month& m) { return std::to_string(m.month) + "/" + std::to_string(m.year); }

}  // namespace fm::league
