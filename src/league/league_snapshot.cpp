#include "league/league_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "base/format.h"
#include "datafiles/backup.h"
#include "datafiles/datafiles.h"
#include "datafiles/records.h"
#include "datafiles/rules.h"
#include "datafiles/store.h"
#include "base/hex.h"
#include "storage/backup_folders.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"

namespace fm::league {

Month DataMonth(const Moment& clock) {
  Month month{clock.today.year, clock.today.month};
  // The league only reads the board's data files, in the folder it runs in.
  const DataStore board;
  if (!FileExistsOnDisk(DataFilePath(board, DataFile::HallOfFame))) return month;
  HallOfFame hall;
  if (!ReadHallOfFame(board, 1, hall)) return month;
  const int m = MonthIndex(hall.Month);
  if (m < 0) return month;
  // The data's month is this one or one not long gone: December's players
  // seen in January are last year's.
  return Month{m + 1 > clock.today.month ? clock.today.year - 1 : clock.today.year, m + 1};
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7F || u == 0xFF ? '?' : c);
  }
  return out;
}

void KeepOwnSnapshot(const std::string& dataHex, const std::string& bytes) {
  // Kept for the door only: one not kept leaves its players without their
  // league places until the standings rank a later one.
  if (MakeDirectories(kOwnFolder) != 0 || PlaceFile(OwnSnapshotPath(dataHex), bytes, 0644, false) != 0) return;
  std::vector<std::string> names;
  (void)ListFiles(kOwnFolder, names);  // tidying: what is not pruned now is next time
  if (names.size() <= kOwnSnapshotsKept) return;
  std::vector<std::pair<long long, std::string>> written;
  for (const std::string& name : names) {
    long long when = 0;
    (void)FileWrittenAt(std::string(kOwnFolder) + "/" + name, when);  // unknown: 0, the first to go
    written.emplace_back(when, name);
  }
  std::sort(written.begin(), written.end());
  for (std::size_t i = 0; i + kOwnSnapshotsKept < written.size(); ++i) {
    if (written[i].second == dataHex + ".dat") continue;
    (void)DeleteFile(std::string(kOwnFolder) + "/" + written[i].second);
  }
}

namespace {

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

}  // namespace

Header NewHeader(const LeagueConfig& config, const State& state, FileKind kind, const Moment& clock) {
  Header h;
  h.kind = kind;
  h.league = config.league;
  h.sender = config.address;
  h.epoch = state.epoch;
  h.month = Month{clock.today.year, clock.today.month};
  h.time = clock.seconds;
  h.version = std::string(ProgramVersion());
  return h;
}

std::string SignedFile(std::string signedPart, const SecretKey& key) {
  const std::string signature = Sign(signedPart, key);
  return signedPart + signature;
}

bool Send(const std::string& box, const std::string& name, const std::string& bytes, const char* extension,
          RunReport& report, std::string& error, const std::string& from, const std::string& keep) {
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

namespace {

// The players of the month the rollover ended, as its backup keeps them
// (the newest backup of that month). False when there is none.
bool SnapshotFromRolloverBackup(const LeagueConfig& config, const Moment& clock, const Month& month,
                                Snapshot& snapshot) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04d-%02d", std::string(kRolloverBackupPrefix).c_str(), month.year, month.month);
  const std::string parent = BackupFolderPath(DataStore{});
  const std::string base = parent + "/" + name;
  std::string folder;
  for (const std::string& f : SubdirectoriesOldestFirst(parent, name)) {
    if (f == base || f.starts_with(base + "-")) folder = f;
  }
  if (folder.empty()) return false;
  const std::string players = DataFilePath(DataStore(), DataFile::Players);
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

}  // namespace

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
      if (HexText(DataDigest(last)) != state.sentDigest) {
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
  const std::string data = HexText(DataDigest(snapshot));
  const std::vector<std::string> pending = Pending(config.outbound, kSnapshotExtension);
  bool held = false;
  Standings standings;
  if (LoadStandings(standings) && standings.header.epoch == state.epoch) {
    for (const BoardLine& b : standings.boards) {
      if (b.address == config.address && HexText(b.data) == data) held = true;
    }
  }
  const bool onItsWay = !pending.empty() && state.sentDigest == data;
  // The hub refused this very data under these settings: sent again only
  // with the daily word, not at every run.
  const bool refusedAsIs = !state.refusedKey.empty() && state.refusedKey == RefusedKey(data, snapshot.rules) &&
                           clock.seconds - state.lastSent < kHeartbeatSeconds;
  // Also once a day with nothing new, so that the hub hears from a quiet
  // board.
  const bool needsWord = state.standingsSequence > state.acked || clock.seconds - state.lastSent >= kHeartbeatSeconds;
  if (held ? (!needsWord || !pending.empty()) : onItsWay || refusedAsIs) return true;
  snapshot.header.sequence = ++state.sequence;
  snapshot.standingsSeen = state.standingsSequence;
  const std::string bytes = SignedFile(EncodeSnapshot(snapshot), key);
  if (!Send(config.outbound, LeagueFileName(snapshot.header), bytes, kSnapshotExtension, report, error, {},
            state.finalName)) {
    return false;
  }
  KeepOwnSnapshot(data, bytes);
  state.sentDigest = data;
  state.sentMonth = snapshot.header.month;
  state.acked = state.standingsSequence;
  state.lastSent = clock.seconds;
  return true;
}

std::string RefusedKey(const std::string& data, const GameRules& rules) {
  return data + "/" + std::to_string(rules.rollsPerDay) + "/" + PointsText(rules.jackpot);
}

GameRules ThisBoardsRules() {
  // A board without its settings file yet plays a new board's.
  GameSettings settings = NewGameSettings();
  const DataStore board;
  if (GameSettings stored; FileExistsOnDisk(DataFilePath(board, DataFile::Settings)) && ReadGameSettings(board, 1, stored)) {
    settings = stored;
  }
  return GameRules{settings.RollsPerDay, settings.JackpotAmount, SixByteReal::FromDouble(kJackpotSeed)};
}

std::string LeagueFileName(const Header& header) {
  const std::string key = header.league + "|" + header.sender + "|" + std::to_string(header.epoch) + "|" + std::to_string(header.sequence) +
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
  return name + KindRow(header.kind).extension;
}

Snapshot SnapshotOfThisBoard(const LeagueConfig& config, const Moment& clock) {
  Snapshot s;
  s.header.kind = FileKind::Snapshot;
  s.header.league = config.league;
  s.header.sender = config.address;
  s.header.time = clock.seconds;
  s.header.version = std::string(ProgramVersion());
  s.header.month = DataMonth(clock);
  s.hasRules = true;
  s.rules = ThisBoardsRules();
  const DataStore board;
  ScanPlayers(board, [&](std::int16_t, const PlayerRecord& p) {
    AddPlayer(s, p);
    return true;
  });
  return s;
}

}  // namespace fm::league
