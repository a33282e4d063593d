#include "datafiles/data_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "base/format.h"
#include "base/run_time_error.h"
#include "datafiles/backup.h"
#include "datafiles/node_lock.h"
#include "datafiles/store.h"
#include "datafiles/turn_journal.h"
#include "datafiles/rules.h"
#include "storage/file_checks.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "storage/backup_folders.h"
#include "storage/owner.h"
#include "storage/record_file.h"

namespace fm {
namespace {

constexpr DataFile kAllFiles[] = {DataFile::Players, DataFile::HighScores, DataFile::HallOfFame, DataFile::Settings};

std::size_t RecordSizeOf(DataFile file) {
  switch (file) {
    case DataFile::Players:
      return kPlayerRecordSize;
    case DataFile::HighScores:
      return kHighScoreTableSize;
    case DataFile::HallOfFame:
      return kHallOfFameSize;
    case DataFile::Settings:
      return kGameSettingsSize;
  }
  return 1;
}

const std::vector<FieldLayout>& LayoutOf(DataFile file) {
  switch (file) {
    case DataFile::Players:
      return PlayerRecordLayout();
    case DataFile::HighScores:
      return HighScoreTableLayout();
    case DataFile::HallOfFame:
      return HallOfFameLayout();
    case DataFile::Settings:
      break;
  }
  return GameSettingsLayout();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "1 byte", "37 bytes".
std::string Bytes(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

SixByteReal RealAt(std::span<const std::uint8_t> record, std::size_t at) {
  std::array<std::uint8_t, 6> b{};
  std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(at), 6, b.begin());
  return SixByteReal::FromBytes(b);
}

// Problems that the bytes of one field show by themselves, beyond the
// bounds the door holds them to.
void CheckFields(const DataStore& store, DataFile file, std::int32_t record, std::span<const std::uint8_t> bytes,
                 std::vector<Finding>& out) {
  const std::string name = DataFilePath(store, file);
  for (const FieldLayout& field : LayoutOf(file)) {
    switch (field.kind) {
      case FieldKind::Text:
      case FieldKind::Real:
        break;
      case FieldKind::Boolean:
        if (bytes[field.offset] > 1) {
          out.push_back({name, record, field.name, "is " + std::to_string(bytes[field.offset]) + ", not 0 or 1"});
        }
        break;
      case FieldKind::Int16:
      case FieldKind::Int32:
        break;
    }
  }
}

template <class Record, std::size_t Size>
Record DecodeAt(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return Record::Decode(std::span<const std::uint8_t, Size>(bytes.data() + at, Size));
}

// A record of nothing but zero bytes: an append whose bytes never reached
// the disk while the file's new length did (a power cut). No player was
// ever stored so: not even a name.
bool ZeroFilled(std::span<const std::uint8_t> record) {
  return std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; });
}
constexpr const char* kZeroFilledText = "is all zero bytes (an append cut off by a power cut); repair drops it";

void CheckPlayers(const DataStore& store, std::span<const std::uint8_t> bytes, std::vector<Finding>& out) {
  const std::string name = DataFilePath(store, DataFile::Players);
  const std::size_t whole = bytes.size() / kPlayerRecordSize;
  if (bytes.size() % kPlayerRecordSize != 0) {
    out.push_back({name, static_cast<std::int32_t>(whole), "",
                   "torn last record: " + Bytes(bytes.size() % kPlayerRecordSize) + " of " +
                       std::to_string(kPlayerRecordSize)});
  }
  if (whole > static_cast<std::size_t>(kMaxPlayers)) {
    out.push_back({name, -1, "",
                   std::to_string(whole) + " records, more than the " + std::to_string(kMaxPlayers) +
                       " the game can number",
                   false});
  }
  std::map<std::string, std::size_t> firstOfName;
  for (std::size_t i = 0; i < whole; ++i) {
    const auto record = static_cast<std::int32_t>(i);
    const std::span<const std::uint8_t> raw = bytes.subspan(i * kPlayerRecordSize, kPlayerRecordSize);
    if (ZeroFilled(raw)) {
      out.push_back({name, record, "", kZeroFilledText});
      continue;
    }
    const std::vector<Finding> bounds = RecordOutOfBounds(store, DataFile::Players, record, raw);
    out.insert(out.end(), bounds.begin(), bounds.end());
    CheckFields(store, DataFile::Players, record, raw, out);
    const PlayerRecord p = DecodeAt<PlayerRecord, kPlayerRecordSize>(raw);
    if (p.RecordNumber != record && p.RecordNumber >= 0 && p.RecordNumber < kMaxPlayers) {
      out.push_back({name, record, "RecordNumber", "is " + std::to_string(p.RecordNumber) + ", not its place " +
                                                       std::to_string(record)});
    }
    auto [at, added] = firstOfName.emplace(UpperText(p.PlayerName), i);
    if (!added) {
      out.push_back({name, record, "PlayerName",
                     Quoted(p.PlayerName) + " is the name of record " + std::to_string(at->second) + " too",
                     false});
    }
  }
}

void CheckSingle(const DataStore& store, DataFile file, std::span<const std::uint8_t> bytes, std::vector<Finding>& out) {
  const std::string name = DataFilePath(store, file);
  const std::size_t size = RecordSizeOf(file);
  if (bytes.size() != size) {
    std::string what = bytes.empty() ? "empty, where one record of " + std::to_string(size) + " bytes is needed"
                                     : Bytes(bytes.size()) + ", not one record of " +
                                           std::to_string(size) + " bytes";
    out.push_back({name, -1, "", what});
    if (bytes.size() < size) return;  // the door cannot read it at all
  }
  const std::span<const std::uint8_t> raw = bytes.first(size);
  const std::vector<Finding> bounds = RecordOutOfBounds(store, file, 0, raw);
  out.insert(out.end(), bounds.begin(), bounds.end());
  CheckFields(store, file, 0, raw, out);
  if (file == DataFile::HallOfFame) {
    const HallOfFame h = DecodeAt<HallOfFame, kHallOfFameSize>(raw);
    if (!IsMonthName(h.Month)) out.push_back({name, 0, "Month", Quoted(h.Month) + " is not a month Jan to Dec"});
  }
  if (file == DataFile::Settings) {
    const GameSettings s = DecodeAt<GameSettings, kGameSettingsSize>(raw);
    auto limits = [&](const char* field, std::int32_t value, SettingRange range) {
      if (!range.Holds(value)) {
        out.push_back({name, 0, field,
                       "is " + std::to_string(value) + ", beyond the sysop menu's " + std::to_string(range.low) +
                           " to " + std::to_string(range.high)});
      }
    };
    limits("SysopLevel", s.SysopLevel, kSysopLevels);
    limits("RollsPerDay", s.RollsPerDay, kRollsPerDay);
  }
}

// The creation record's bytes with every field that lies whole within the
// file's first `bytes.size()` bytes taken from the file.
template <class Record, std::size_t Size>
Record Salvage(DataFile file, std::span<const std::uint8_t> bytes, const Record& fresh) {
  auto image = fresh.Encode();
  for (const FieldLayout& field : LayoutOf(file)) {
    if (field.offset + field.Size() > bytes.size()) continue;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(field.offset), field.Size(),
                image.begin() + static_cast<std::ptrdiff_t>(field.offset));
  }
  return Record::Decode(image);
}

void MendReal(SixByteReal& value, double fresh) {
  if (!ReachableAmount(value)) value = SixByteReal::FromDouble(fresh);
}

// A stored month in the spelling the game writes; `month` for one that
// names none.
std::string ProperMonth(const std::string& stored, const std::string& month) {
  const int m = MonthIndex(stored);
  return m < 0 ? month : std::string(kMonthNames[static_cast<std::size_t>(m)]);
}

template <class Record>
std::vector<std::uint8_t> BytesOf(const Record& record) {
  auto b = record.Encode();
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

std::vector<std::uint8_t> MendSingle(DataFile file, std::span<const std::uint8_t> bytes, const std::string& month) {
  switch (file) {
    case DataFile::HighScores: {
      HighScoreTable t = Salvage<HighScoreTable, kHighScoreTableSize>(file, bytes, ClearedHighScoreTable());
      for (SixByteReal& s : t.Scores) MendReal(s, 0);
      return BytesOf(t);
    }
    case DataFile::HallOfFame: {
      HallOfFame h = Salvage<HallOfFame, kHallOfFameSize>(file, bytes, NewHallOfFameFor(month));
      h.Month = ProperMonth(h.Month, month);
      for (SixByteReal& s : h.ChampionScores) MendReal(s, 0);
      return BytesOf(h);
    }
    case DataFile::Settings: {
      GameSettings s = Salvage<GameSettings, kGameSettingsSize>(file, bytes, NewGameSettingsFor(month));
      s.SysopLevel = kSysopLevels.Clamp(s.SysopLevel);
      s.RollsPerDay = static_cast<std::int16_t>(kRollsPerDay.Clamp(s.RollsPerDay));
      MendReal(s.TodayHighScore, 0);
      MendReal(s.SpareHolder1.Score, 0);
      MendReal(s.SpareHolder2.Score, 0);
      MendReal(s.JackpotAmount, kJackpotSeed);
      if (s.JackpotAmount.ToDouble() < 0) s.JackpotAmount = SixByteReal{};
      if (!s.TodayHighDate.empty() && !IsGameDate(s.TodayHighDate)) s.TodayHighDate.clear();
      return BytesOf(s);
    }
    case DataFile::Players:
      break;
  }
  return {};
}

// The mendable fields of the players' findings mended in place.
void MendFieldsOfPlayers(std::vector<std::uint8_t>& out, const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (!f.mendable || f.record < 0 || static_cast<std::size_t>(f.record) * kPlayerRecordSize >= out.size()) continue;
    const std::size_t at = static_cast<std::size_t>(f.record) * kPlayerRecordSize;
    if (ZeroFilled(std::span<const std::uint8_t>(out.data() + at, kPlayerRecordSize))) continue;
    PlayerRecord p = DecodeAt<PlayerRecord, kPlayerRecordSize>(out, at);
    p.RecordNumber = static_cast<std::int16_t>(f.record);
    MendReal(p.TotalScore, kStartingScore);
    MendReal(p.TodayScore, 0);
    if (p.LastPlayed != kNeverPlayed && !IsGameDate(p.LastPlayed)) p.LastPlayed = std::string(kNeverPlayed);
    const auto mended = p.Encode();
    std::copy(mended.begin(), mended.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

std::vector<std::uint8_t> MendPlayers(const DataStore& store, std::span<const std::uint8_t> bytes) {
  std::vector<Finding> findings;
  CheckPlayers(store, bytes, findings);
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(bytes.size() % kPlayerRecordSize));
  MendFieldsOfPlayers(out, findings);
  // Zero-filled records dropped; the records behind them move up and take
  // their new places as their numbers.
  std::vector<std::uint8_t> kept;
  for (std::size_t at = 0; at < out.size(); at += kPlayerRecordSize) {
    const std::span<const std::uint8_t> raw(out.data() + at, kPlayerRecordSize);
    if (ZeroFilled(raw)) continue;
    const auto number = static_cast<std::uint16_t>(kept.size() / kPlayerRecordSize);
    kept.insert(kept.end(), raw.begin(), raw.end());
    kept[kept.size() - kPlayerRecordSize] = static_cast<std::uint8_t>(number);
    kept[kept.size() - kPlayerRecordSize + 1] = static_cast<std::uint8_t>(number >> 8);
  }
  return kept;
}

std::string ErrorText(int error) { return FileErrorText(error); }

struct StoredFile {
  DataFile file;
  std::string path;
  bool present = false;
  int error = 0;
  std::vector<std::uint8_t> bytes;
};

StoredFile ReadDataFile(const DataStore& store, DataFile file) {
  StoredFile f{file, DataFilePath(store, file), false, 0, {}};
  f.error = ReadWholeFile(f.path, f.bytes);
  f.present = f.error != ENOENT;
  if (f.error == 0) {
    // The door's opens refuse a file with another name; so does the check.
    RecordFile probe;
    if (probe.OpenForReading(f.path) == kHardLinked) f.error = kHardLinked;
  }
  return f;
}

// What is at a file's name when it is no regular file, or "".
std::string NotAFileText(int error) {
  if (error == EISDIR) return "is a directory, not a file";
  if (error == kSymbolicLink || error == kNotRegularFile || error == kHardLinked) return "is " + FileErrorText(error);
  return {};
}

Finding Unreadable(const DataStore& store, const StoredFile& f) {
  std::string what = NotAFileText(f.error);
  if (what.empty()) what = "cannot be read: " + ErrorText(f.error);
  return {DataFilePath(store, f.file), -1, "", what, false};
}

Finding StaleLock(const DataStore& store) { return {LockFilePath(store), -1, "", "left behind by a node that is gone"}; }

// Something other than the lock file under its name: not a node's to
// take, nor the tool's to delete.
Finding LockNotAFile(const DataStore& store) {
  const EntryKind kind = KindOfEntry(LockFilePath(store));
  const int error = kind == EntryKind::SymbolicLink ? kSymbolicLink : kind == EntryKind::Directory ? EISDIR : kNotRegularFile;
  return {std::string(kLockFileName), -1, "", NotAFileText(error) + "; no node can take the lock until it is removed",
          false};
}

// The door's directory itself as a path: "." for the current one.
std::string RootFolder(const DataStore& store) { return store.root.empty() ? std::string(".") : store.root; }

// The folders that hold scratch files of interrupted writes: the data
// directory and the door's own (the bulletin's).
std::vector<std::string> ScratchFolders(const DataStore& store) { return {DataFolderPath(store), RootFolder(store)}; }

std::string ScratchPath(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

// A journal of a node that is gone, with turns its caller was shown: the
// next taking of the node lock stores them.
Finding UnstoredTurns(const AbandonedJournal& journal) {
  if (journal.damaged) return {journal.path, -1, "", "holds entries that cannot be read", false};
  return {journal.path, -1, "",
          std::to_string(journal.turns) + (journal.turns == 1 ? " turn" : " turns") +
              " shown to a caller and not stored yet (its node is gone)"};
}

// What the door, run as the door directory's owner, has to write: the data
// directory and its folders, the data files and the lock. A file the tool
// made as root before it gave what it makes away would be among them.
std::vector<std::string> DoorWrites(const DataStore& store) {
  const std::string data = DataFolderPath(store);
  std::vector<std::string> paths{data};
  for (DataFile file : kAllFiles) paths.push_back(DataFilePath(store, file));
  paths.push_back(LockFilePath(store));
  paths.push_back(TurnJournalDirectory(store));
  const std::string backups = BackupFolderPath(store);
  paths.push_back(backups);
  for (const std::string& folder : SubdirectoriesOldestFirst(backups, "")) paths.push_back(folder);
  return paths;
}

void CheckOwners(const DataStore& store, std::vector<Finding>& out) {
  for (const std::string& path : DoorWrites(store)) {
    const std::string whose = UnwritableByOwnerOf(RootFolder(store), path);
    if (whose.empty()) continue;
    out.push_back({path, -1, "", "is " + whose + " (the door, run by the owner of the door's directory, " +
                                     "cannot write it: give it that owner with chown)", false});
  }
}

// No turn can be played while the journals' folder is something else. The
// mend moves that thing into the backup, where nothing of it is lost (a
// link's target is not touched), and the next turn makes the folder.
Finding JournalNotAFolder(const DataStore& store, int fault) {
  const std::string what = fault == kSymbolicLink ? NotAFileText(kSymbolicLink) : std::string("is no folder");
  return {TurnJournalDirectory(store), -1, "", what + "; no turn can be played until it is moved aside"};
}

Finding LeftoverScratch(const std::string& path) {
  return {path, -1, "", "a temporary file left behind by an interrupted write"};
}

std::string BackupDirectory(const DataStore& store, const std::string& stamp) {
  const std::string base = BackupFolderPath(store) + "/" + stamp;
  for (int n = 1;; ++n) {
    std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    if (!PathExists(candidate)) return candidate;
  }
}

[[noreturn]] void Fail(const DataStore& store, int error, const std::string& path) {
  FileRunTimeError(error, ShownPath(store, path), true);
}

// What was found, its paths as the sysop is told of them.
void ShowPaths(const DataStore& store, std::vector<Finding>& findings) {
  for (Finding& finding : findings) finding.file = ShownPath(store, finding.file);
}
void ShowPaths(const DataStore& store, std::vector<std::string>& paths) {
  for (std::string& path : paths) path = ShownPath(store, path);
}

}  // namespace

std::vector<Finding> RecordOutOfBounds(const DataStore& store, DataFile file, std::int32_t record, std::span<const std::uint8_t> bytes) {
  std::vector<Finding> out;
  const std::string name = DataFilePath(store, file);
  for (const FieldLayout& field : LayoutOf(file)) {
    if (field.kind == FieldKind::Text && bytes[field.offset] > field.capacity) {
      out.push_back({name, record, field.name,
                     "length byte " + std::to_string(bytes[field.offset]) + " is beyond the field's " +
                         std::to_string(field.capacity) + " characters"});
    }
    if (field.kind == FieldKind::Real && !ReachableAmount(RealAt(bytes, field.offset))) {
      out.push_back({name, record, field.name,
                     "is beyond any amount the game can reach (" + PointsText(SixByteReal::FromDouble(kLargestAmount)) +
                         " either way)"});
    }
  }
  if (file == DataFile::Players) {
    const PlayerRecord p = DecodeAt<PlayerRecord, kPlayerRecordSize>(bytes);
    if (p.RecordNumber < 0 || p.RecordNumber >= kMaxPlayers) {
      out.push_back({name, record, "RecordNumber", "is " + std::to_string(p.RecordNumber) + ", no place a player file has"});
    }
    if (p.LastPlayed != kNeverPlayed && !IsGameDate(p.LastPlayed)) {
      out.push_back({name, record, "LastPlayed", Quoted(p.LastPlayed) + " is not a date mm/dd/yy"});
    }
  }
  if (file == DataFile::Settings) {
    const GameSettings s = DecodeAt<GameSettings, kGameSettingsSize>(bytes);
    if (ReachableAmount(s.JackpotAmount) && s.JackpotAmount.ToDouble() < 0) {
      out.push_back({name, 0, "JackpotAmount", "is below 0"});
    }
    if (!s.TodayHighDate.empty() && !IsGameDate(s.TodayHighDate)) {
      out.push_back({name, 0, "TodayHighDate", Quoted(s.TodayHighDate) + " is not a date mm/dd/yy"});
    }
  }
  return out;
}

void RequireRecordInBounds(const DataStore& store, DataFile file, std::int32_t record, std::span<const std::uint8_t> bytes) {
  const std::vector<Finding> found = RecordOutOfBounds(store, file, record, bytes);
  if (found.empty()) return;
  const Finding& f = found.front();
  RunTimeError(kReadPastEnd,
               ShownPath(store, f.file) + ": record " + std::to_string(record) + ", " + f.field + " " + f.problem +
                   " (flintmarlin-admin check names it, repair mends it)",
               true);
}

bool IsGameDate(const std::string& text) {
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  const int day = (text[3] - '0') * 10 + (text[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::vector<Finding> CheckFileBytes(const DataStore& store, DataFile file, std::span<const std::uint8_t> bytes) {
  std::vector<Finding> out;
  if (file == DataFile::Players) {
    CheckPlayers(store, bytes, out);
  } else {
    CheckSingle(store, file, bytes, out);
  }
  return out;
}

std::vector<std::uint8_t> MendFileBytes(const DataStore& store, DataFile file, std::span<const std::uint8_t> bytes, const std::string& month) {
  const std::vector<Finding> findings = CheckFileBytes(store, file, bytes);
  const bool anyMendable = std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.mendable; });
  if (!anyMendable) return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  if (file == DataFile::Players) return MendPlayers(store, bytes);
  return MendSingle(file, bytes, month);
}

std::vector<Finding> CheckDataFiles(const DataStore& store) {
  std::vector<Finding> out;
  for (DataFile file : kAllFiles) {
    const StoredFile f = ReadDataFile(store, file);
    if (!f.present) continue;
    if (f.error != 0) {
      out.push_back(Unreadable(store, f));
      continue;
    }
    const auto found = CheckFileBytes(store, file, f.bytes);
    out.insert(out.end(), found.begin(), found.end());
  }
  const LockFile::State lock = LockFile::Probe(LockFilePath(store));
  if (lock == LockFile::State::Stale) out.push_back(StaleLock(store));
  if (lock == LockFile::State::NotAFile) out.push_back(LockNotAFile(store));
  for (const std::string& folder : ScratchFolders(store)) {
    for (const std::string& name : LeftoverTemporaryFiles(folder)) out.push_back(LeftoverScratch(ScratchPath(folder, name)));
  }
  for (const AbandonedJournal& journal : AbandonedTurnJournals(store)) out.push_back(UnstoredTurns(journal));
  if (const int fault = TurnJournalDirectoryFault(store); fault != 0) out.push_back(JournalNotAFolder(store, fault));
  CheckOwners(store, out);
  ShowPaths(store, out);
  return out;
}

RepairResult RepairDataFiles(DataStore& store, const std::string& stamp) {
  RepairResult result;
  if (LockFile::Probe(LockFilePath(store)) == LockFile::State::Stale) {
    ReleaseNodeLock(store);
    result.mended.push_back(StaleLock(store));
  }
  // The file the repair is working on, named in a run-time error; a failure
  // to let the lock go after the last step names the last file too.
  std::string inHand;
  auto inFile = [&inHand](std::string name) { inHand = std::move(name); };
  // Taking the lock stores them (see turn_journal.h); what is left then is
  // left for the sysop.
  const std::vector<AbandonedJournal> journals = AbandonedTurnJournals(store);
  try {
    WithNodeLock(store, DataFile::Players, [&] {
      for (const AbandonedJournal& journal : journals) {
        (PathExists(journal.path) ? result.left : result.mended).push_back(UnstoredTurns(journal));
      }
      std::vector<StoredFile> toMend;
      bool rebuildScores = false;
      for (DataFile file : kAllFiles) {
        inFile(DataFilePath(store, file));
        StoredFile f = ReadDataFile(store, file);
        if (!f.present) continue;
        if (f.error != 0) {
          result.left.push_back(Unreadable(store, f));
          continue;
        }
        bool mend = false;
        for (Finding& finding : CheckFileBytes(store, file, f.bytes)) {
          mend |= finding.mendable;
          (finding.mendable ? result.mended : result.left).push_back(std::move(finding));
        }
        if (mend && file == DataFile::HighScores) rebuildScores = true;
        if (mend && file != DataFile::HighScores) {
          rebuildScores |= file == DataFile::Players;
          toMend.push_back(std::move(f));
        }
      }
      // The scratch files of writes that were cut off: only the names are
      // looked at, nothing is read or backed up.
      for (const std::string& folder : ScratchFolders(store)) {
        for (const std::string& name : LeftoverTemporaryFiles(folder)) {
          const std::string path = ScratchPath(folder, name);
          inFile(path);
          const int error = RemoveFile(path);
          if (error != 0 && error != ENOENT) Fail(store, error, path);
          result.mended.push_back(LeftoverScratch(path));
        }
      }
      const int journalFault = TurnJournalDirectoryFault(store);
      if (journalFault != 0) result.mended.push_back(JournalNotAFolder(store, journalFault));
      const bool scoresPresent = PathExists(DataFilePath(store, DataFile::HighScores));
      if (toMend.empty() && !rebuildScores && journalFault == 0) return;

      result.backupDirectory = BackupDirectory(store, stamp);
      inFile(result.backupDirectory);
      if (int error = MakeDirectories(result.backupDirectory); error != 0) Fail(store, error, result.backupDirectory);
      auto backUp = [&](const std::string& path) {
        const std::string copy = result.backupDirectory + "/" + path.substr(path.find_last_of('/') + 1);
        inFile(copy);
        std::string failed;
        if (int error = CopyFileKeepingTimes(path, copy, failed); error != 0) Fail(store, error, failed);
        result.backedUp.push_back(path);
      };
      for (const StoredFile& f : toMend) backUp(f.path);
      if (rebuildScores && scoresPresent) backUp(DataFilePath(store, DataFile::HighScores));
      if (journalFault != 0) {
        const std::string aside = result.backupDirectory + "/journal";
        inFile(aside);
        if (int error = MovePath(TurnJournalDirectory(store), aside); error != 0) Fail(store, error, aside);
        result.backedUp.push_back(TurnJournalDirectory(store));
      }

      const std::string month = MonthAbbrev();
      for (const StoredFile& f : toMend) {
        if (f.file != DataFile::Settings) continue;
        for (const FieldLayout& field : LayoutOf(f.file)) {
          if (field.offset + field.Size() > f.bytes.size()) result.settingsDefaulted.push_back(field.name);
        }
      }
      for (const StoredFile& f : toMend) {
        inFile(f.path);
        const auto mended = MendFileBytes(store, f.file, f.bytes, month);
        if (int error = ReplaceFileKeepingOwner(f.path, mended); error != 0) Fail(store, error, f.path);
      }
      if (rebuildScores) {
        inFile(DataFilePath(store, DataFile::HighScores));
        RebuildHighScores(store);
        result.rebuilt.push_back(DataFilePath(store, DataFile::HighScores));
      }
    });
  } catch (ProgramEnd& end) {
    if (end.file.empty()) end.file = ShownPath(store, inHand);
    throw;
  }
  result.backupDirectory = ShownPath(store, result.backupDirectory);
  ShowPaths(store, result.backedUp);
  ShowPaths(store, result.mended);
  ShowPaths(store, result.left);
  ShowPaths(store, result.rebuilt);
  return result;
}

}  // namespace fm
