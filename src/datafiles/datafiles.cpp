#include "datafiles/datafiles.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "base/ascii.h"
#include "base/format.h"
#include "base/run_time_error.h"
#include "datafiles/data_check.h"
#include "datafiles/node_lock.h"
#include "datafiles/ranking.h"
#include "datafiles/store.h"
#include "storage/files.h"
#include "storage/record_file.h"

namespace fm {
namespace {

// What Strict needs to judge a file: the word for its record in the message, and the size that the
// file's length should be a multiple of.
struct RecordKind {
  std::string_view name;
  std::size_t size;
};

RecordKind KindOf(DataFile file) {
  switch (file) {
    case DataFile::Players:
      return {"player", kPlayerRecordSize};
    case DataFile::HighScores:
      return {"high-score", kHighScoreTableSize};
    case DataFile::HallOfFame:
      return {"hall-of-fame", kHallOfFameSize};
    case DataFile::Settings:
      return {"settings", kGameSettingsSize};
  }
  // Size 1 rather than 0, so that the remainder taken in Strict stays defined for a value outside
  // the enumeration.
  return {"", 1};
}

// The run-time error of a strict operation, naming the file and what is
// wrong with it, so the sysop knows where to look.
[[noreturn]] void Strict(const DataStore& store, int error, DataFile file = DataFile::Players) {
  const std::string path = DataFilePath(store, file);
  if (error != kShortTransfer) FileRunTimeError(error, ShownPath(store, path), true);
  const RecordKind kind = KindOf(file);
  std::uint64_t size = 0;
  RecordFile f;
  std::string what = "a record cut short";
  if (f.OpenForReading(path) == 0 && f.Size(size) == 0) {
    what = GroupThousands(std::to_string(size)) + (size == 1 ? " byte" : " bytes");
    if (size % kind.size != 0 || size < kind.size)
      what += ", a " + std::string(kind.name) + " record is " + GroupThousands(std::to_string(kind.size));
    else
      what += ", fewer records than asked for";
  }
  RunTimeError(kReadPastEnd, ShownPath(store, path) + ": " + what, true);
}

void StrictIf(const DataStore& store, int error, DataFile file = DataFile::Players) {
  if (error != 0) Strict(store, error, file);
}

// A lenient write that failed: the game goes on with its copy in memory,
// and the sysop's log says what was not stored and why.
void LogLostWrite(DataStore& store, DataFile file, int error) {
  store.lastLostWrite = error;
  store.Log("Could not write " + ShownPath(store, DataFilePath(store, file)) + ": " + FileErrorText(error) +
          "; the game goes on with the values in memory, which are not saved.");
}


using PlayerBytes = std::span<const std::uint8_t, kPlayerRecordSize>;

// A player record the door takes to play with: refused, as a damaged file
// is, when a number in it lies beyond what the game can reach.
PlayerRecord SoundPlayer(const DataStore& store, std::int32_t position, PlayerBytes bytes) {
  RequireRecordInBounds(store, DataFile::Players, position, bytes);
  return PlayerRecord::Decode(bytes);
}

// Upper limit of one read, in records; a smaller file gets a smaller buffer.
constexpr std::size_t kScanChunkRecords = 512;

// Visits the whole records of an open player file, as stored, from record
// `from` on; `visit(position, bytes)` gives false to stop. Reads a chunk at
// a time into one small buffer, which stays in the cache while it is
// looked at. Gives the number of whole records in the file (at most
// kMaxPlayers).
template <class Visit>
std::int32_t ScanOpenFile(const DataStore& store, RecordFile& file, std::int32_t from, Visit&& visit) {
  std::uint64_t size = 0;
  StrictIf(store, file.Size(size));
  std::uint64_t whole = size / kPlayerRecordSize;
  const auto count = static_cast<std::int32_t>(whole > static_cast<std::uint64_t>(kMaxPlayers) ? kMaxPlayers : whole);
  if (from >= count) return count;
  // Not cleared first: only the bytes read are looked at.
  const std::size_t chunkRecords = std::min<std::size_t>(kScanChunkRecords, static_cast<std::size_t>(count - from));
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(chunkRecords * kPlayerRecordSize);
  std::int32_t position = from;
  while (position < count) {
    std::size_t records = std::min<std::size_t>(chunkRecords, static_cast<std::size_t>(count - position));
    std::size_t got = 0;
    StrictIf(store, file.ReadSome(static_cast<std::uint64_t>(position) * kPlayerRecordSize,
                           std::span(chunk.get(), records * kPlayerRecordSize), got));
    std::size_t gotRecords = got / kPlayerRecordSize;
    for (std::size_t i = 0; i < gotRecords; ++i) {
      if (!visit(static_cast<std::int16_t>(position), PlayerBytes(chunk.get() + i * kPlayerRecordSize, kPlayerRecordSize))) {
        return count;
      }
      ++position;
    }
    if (gotRecords < records) break;  // the file became shorter meanwhile
  }
  return count;
}

// The same over the player file as it is now; a missing file has no records.
template <class Visit>
std::int32_t ScanPlayerFile(const DataStore& store, Visit&& visit) {
  RecordFile file;
  int error = file.OpenForReading(DataFilePath(store, DataFile::Players));
  if (error == ENOENT) return 0;
  StrictIf(store, error);
  return ScanOpenFile(store, file, 0, visit);
}

void WritePlayerAt(DataStore& store, RecordFile& file, std::int32_t position, const PlayerRecord& record) {
  auto bytes = record.Encode();
  HighScoreRanking& ranking = store.ranking;
  ranking.BeforeOwnWrite();
  StrictIf(store, file.WriteAt(static_cast<std::uint64_t>(position) * kPlayerRecordSize, bytes));
  ranking.AfterOwnWrite(position, record);
}

// Opens the player file for writing, making it empty when it is missing
// (its name made lasting then). `made` tells whether it was made.
void OpenPlayersForWriting(const DataStore& store, RecordFile& file, bool* made = nullptr) {
  const std::string path = DataFilePath(store, DataFile::Players);
  int error = file.OpenForWriting(path);
  if (error == ENOENT) {
    StrictIf(store, CreateEmptyFile(path));
    StrictIf(store, SyncDirectoryOf(path));
    if (made) *made = true;
    error = file.OpenForWriting(path);
  }
  StrictIf(store, error);
}

// A record appended to the player file made lasting before anything of
// the call is shown: a power cut must not take a player (and the turns
// shown to them) with it, nor leave the file longer than its records.
void AppendPlayerLastingly(DataStore& store, RecordFile& file, std::int32_t position, const PlayerRecord& record) {
  WritePlayerAt(store, file, position, record);
  StrictIf(store, file.Sync());
  StrictIf(store, file.Close());
}

std::int32_t RecordCount(const DataStore& store, RecordFile& file) {
  std::uint64_t size = 0;
  StrictIf(store, file.Size(size));
  std::uint64_t whole = size / kPlayerRecordSize;
  return static_cast<std::int32_t>(whole > static_cast<std::uint64_t>(kMaxPlayers) ? kMaxPlayers : whole);
}

// The three files of one record: read, create and write at record 0.
template <class Record, std::size_t Size>
struct SingleRecordFile {
  // Chooses the path, the lock and the name in error messages, so the three always speak of the
  // same file.
  DataFile file;

  std::string Path(const DataStore& store) const { return DataFilePath(store, file); }

  // 0 and the record, or the error of opening or reading.
  int Read(const DataStore& store, std::int16_t n, Record& out) const {
    RecordFile f;
    int error = f.OpenForReading(Path(store));
    if (error != 0) return error;
    std::array<std::uint8_t, Size> bytes{};
    if (n < 1) return kShortTransfer;
    error = f.ReadAt(static_cast<std::uint64_t>(n - 1) * Size, bytes);
    if (error != 0) return error;
    if (!RecordOutOfBounds(store, file, n - 1, bytes).empty()) return kDamagedRecord;
    out = Record::Decode(bytes);
    return 0;
  }

  // A record read for the game to play with: a damaged one is the run-time
  // error that names its field.
  [[noreturn]] void RefuseDamaged(const DataStore& store, std::int16_t n) const {
    RecordFile f;
    std::array<std::uint8_t, Size> bytes{};
    if (f.OpenForReading(Path(store)) == 0 && f.ReadAt(static_cast<std::uint64_t>(n - 1) * Size, bytes) == 0) {
      RequireRecordInBounds(store, file, n - 1, bytes);
    }
    Strict(store, kDamagedRecord, file);
  }

  int Write(const DataStore& store, const Record& record) const {
    RecordFile f;
    int error = f.OpenForWriting(Path(store));
    if (error != 0) return error;
    auto bytes = record.Encode();
    error = f.WriteAt(0, bytes);
    if (error != 0) return error;
    return f.Close();
  }

  // Reads the file, or makes it with `fresh` when it does not exist; the
  // making is under the lock and tests again for a file made meanwhile.
  // A file that exists but cannot be read ends the program. `strictMaking`
  // makes a failure to create the file a run-time error too.
  Record Load(DataStore& store, const Record& fresh, bool strictMaking) const {
    Record record{};
    int error = Read(store, 1, record);
    if (error == 0) return record;
    if (error == kDamagedRecord) RefuseDamaged(store, 1);
    if (error != ENOENT) Strict(store, error, file);
    WithNodeLock(store, file, [&] {
      error = Read(store, 1, record);
      if (error == 0) return;
      if (error == kDamagedRecord) RefuseDamaged(store, 1);
      if (error != ENOENT) Strict(store, error, file);
      record = fresh;
      auto bytes = fresh.Encode();
      error = CreateFileWhole(Path(store), bytes);
      if (error == EEXIST) {
        StrictIf(store, Read(store, 1, record), file);
      } else if (error != 0 && strictMaking) {
        Strict(store, error, file);
      } else if (error != 0) {
        LogLostWrite(store, file, error);
      }
    });
    return record;
  }

  Record Update(DataStore& store, const Record& inMemory, const std::function<void(Record&)>& change) const {
    Record merged = inMemory;
    WithNodeLock(store, file, [&] {
      Record fresh{};
      if (Read(store, 1, fresh) == 0) merged = fresh;
      change(merged);
      // Lenient: a failed write leaves the copy in memory, and the sysop
      // hears of it.
      if (int error = Write(store, merged); error != 0) LogLostWrite(store, file, error);
    });
    return merged;
  }
};

// These objects hold nothing but the file's identity; each read goes to the file again.
const SingleRecordFile<GameSettings, kGameSettingsSize> settingsFile{DataFile::Settings};
const SingleRecordFile<HallOfFame, kHallOfFameSize> hallFile{DataFile::HallOfFame};
const SingleRecordFile<HighScoreTable, kHighScoreTableSize> highScoreFile{DataFile::HighScores};

}  // namespace

std::string StorePath(const DataStore& store, std::string_view dosName) {
  return ResolveDosPath(dosName, store.root, &store.names);
}

std::string InStoreFolder(const DataStore& store, std::string_view name) {
  if (store.root.empty() || store.root == ".") return std::string(name);
  return store.root + (store.root.back() == '/' ? "" : "/") + std::string(name);
}

std::string ShownPath(const DataStore& store, std::string_view path) {
  if (store.root.empty() || store.root == ".") return std::string(path);
  const std::string prefix = store.root.back() == '/' ? store.root : store.root + "/";
  return std::string(path.starts_with(prefix) ? path.substr(prefix.size()) : path);
}

std::string DataFolderPath(const DataStore& store) { return StorePath(store, kDataFolder); }

std::string_view DataFileName(DataFile file) {
  switch (file) {
    case DataFile::Players:
      return "data\\FltMRLIN.Dat";
    case DataFile::HighScores:
      return "data\\HighScor.Dat";
    case DataFile::HallOfFame:
      return "data\\HallFame.Dat";
    case DataFile::Settings:
      return "data\\Stats.Dat";
  }
  return "";
}

std::string DataFilePath(const DataStore& store, DataFile file) { return StorePath(store, DataFileName(file)); }

// Every node writes the lock file by this name, so only its folder is
// looked up in other letter cases (a leftover in another case goes at
// start-up): a check then does not read the folder while the lock is free.
std::string LockFilePath(const DataStore& store) {
  const std::string_view name = kLockFileName;
  const std::size_t slash = name.rfind('/');
  return StorePath(store, name.substr(0, slash)) + std::string(name.substr(slash));
}

std::string CleanPlayerName(std::string_view name) {
  std::string clean;
  for (char c : name) {
    // Plain char may be signed, and then bytes from 128 up would compare as below 32 and be
    // dropped as control characters.
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) continue;
    clean.push_back(c);
    // Tested after the append, so dropped characters do not use up room: three control characters
    // followed by 30 letters keep all 30 letters.
    if (clean.size() == kPlayerNameCapacity) break;
  }
  return clean;
}

bool SamePlayerName(std::string_view a, std::string_view b) {
  a = a.substr(0, kPlayerNameCapacity);
  b = b.substr(0, kPlayerNameCapacity);
  // UpperText's rule, without making the two texts.
  return SameIgnoringAsciiCase(a, b);
}

// ---- Players -------------------------------------------------------------

std::int32_t CountPlayers(const DataStore& store) {
  RecordFile file;
  int error = file.OpenForReading(DataFilePath(store, DataFile::Players));
  if (error == ENOENT) return 0;
  StrictIf(store, error);
  return RecordCount(store, file);
}

PlayerRecord ReadPlayer(const DataStore& store, std::int16_t n) {
  RecordFile file;
  StrictIf(store, file.OpenForReading(DataFilePath(store, DataFile::Players)));
  if (n < 1) Strict(store, kShortTransfer);
  PlayerRecord::Bytes bytes{};
  StrictIf(store, file.ReadAt(static_cast<std::uint64_t>(n - 1) * kPlayerRecordSize, bytes));
  return SoundPlayer(store, n - 1, bytes);
}

void WritePlayer(DataStore& store, const PlayerRecord& record) {
  WithNodeLock(store, DataFile::Players, [&] {
    RecordFile file;
    StrictIf(store, file.OpenForWriting(DataFilePath(store, DataFile::Players)));
    if (record.RecordNumber < 0 || record.RecordNumber > RecordCount(store, file)) Strict(store, kShortTransfer);
    WritePlayerAt(store, file, record.RecordNumber, record);
    StrictIf(store, file.Close());
  });
}

std::int32_t ScanPlayerBytes(const DataStore& store, const std::function<bool(std::int16_t, PlayerBytes)>& visit) { return ScanPlayerFile(store, visit); }

std::int32_t ScanPlayers(const DataStore& store, const std::function<bool(std::int16_t, const PlayerRecord&)>& visit) {
  return ScanPlayerBytes(store, [&](std::int16_t position, PlayerBytes bytes) { return visit(position, PlayerRecord::Decode(bytes)); });
}

FindResult FindOrAddPlayer(DataStore& store, const std::string& userName, PlayerRecord& current, std::int32_t& playerCount) {
  const std::string name = CleanPlayerName(userName);
  auto matches = [&](std::int16_t position, PlayerBytes bytes, bool& found) {
    // Both are within 30 characters here, so a length apart is no match.
    const std::string_view stored = PlayerNameField(bytes);
    if (stored.size() != name.size() || !SamePlayerName(stored, name)) return true;
    current = SoundPlayer(store, position, bytes);
    current.RecordNumber = position;
    found = true;
    return false;
  };

  bool found = false;
  std::int32_t seen = 0;
  {
    // The records passed are ranked for the next high-score rebuild.
    HighScoreRanking& ranking = store.ranking;
    const bool watching = ranking.Start(DataFilePath(store, DataFile::Players));
    RecordFile file;
    int error = file.OpenForReading(DataFilePath(store, DataFile::Players));
    if (error != 0 && error != ENOENT) Strict(store, error);
    if (error == 0) {
      HighScoreRanking::Reading ranker(store, ranking);
      std::int32_t passed = 0;
      seen = ScanOpenFile(store, file, 0, [&](std::int16_t p, PlayerBytes r) {
        ranker.Take(p, r);
        passed = p + 1;
        return matches(p, r, found);
      });
      ranking.EndReading(passed, watching);
      if (found) {
        playerCount = seen;
        return FindResult::Found;
      }
    }
  }

  FindResult result = FindResult::Added;
  WithNodeLock(store, DataFile::Players, [&] {
    RecordFile file;
    OpenPlayersForWriting(store, file);
    // Records another node appended since the search above.
    std::int32_t count = ScanOpenFile(store, file, seen, [&](std::int16_t p, PlayerBytes r) { return matches(p, r, found); });
    if (found) {
      playerCount = count;
      result = FindResult::Found;
      return;
    }
    if (count >= kMaxPlayers) {
      playerCount = count;
      result = FindResult::GameFull;
      return;
    }
    PlayerRecord fresh = NewPlayerRecordFor(static_cast<std::int16_t>(count), name);
    AppendPlayerLastingly(store, file, count, fresh);
    current = fresh;
    playerCount = count + 1;
  });
  return result;
}

PlayerRecord UpdatePlayer(DataStore& store, const PlayerRecord& inMemory, const std::function<void(PlayerRecord&)>& change) {
  PlayerRecord merged = inMemory;
  WithNodeLock(store, DataFile::Players, [&] {
    RecordFile file;
    OpenPlayersForWriting(store, file);
    const std::int32_t count = RecordCount(store, file);
    std::int32_t position = -1;
    PlayerRecord fresh;
    if (inMemory.RecordNumber >= 0 && inMemory.RecordNumber < count) {
      PlayerRecord::Bytes bytes{};
      StrictIf(store, file.ReadAt(static_cast<std::uint64_t>(inMemory.RecordNumber) * kPlayerRecordSize, bytes));
      if (SamePlayerName(PlayerNameField(bytes), inMemory.PlayerName)) {
        fresh = SoundPlayer(store, inMemory.RecordNumber, bytes);
        position = inMemory.RecordNumber;
      }
    }
    if (position < 0) {
      ScanOpenFile(store, file, 0, [&](std::int16_t p, PlayerBytes r) {
        if (!SamePlayerName(PlayerNameField(r), inMemory.PlayerName)) return true;
        fresh = SoundPlayer(store, p, r);
        position = p;
        return false;
      });
    }
    if (position >= 0) {
      merged = fresh;
    } else if (count < kMaxPlayers) {
      // The file was started anew (another node's monthly rollover).
      position = count;
      merged = inMemory;
    } else {
      return;
    }
    change(merged);
    merged.RecordNumber = static_cast<std::int16_t>(position);
    if (position == count) {
      AppendPlayerLastingly(store, file, position, merged);
      return;
    }
    WritePlayerAt(store, file, position, merged);
    StrictIf(store, file.Close());
  });
  return merged;
}

std::int32_t LocateStoredPlayer(const DataStore& store, std::int16_t number, const std::string& name, PlayerRecord& stored) {
  RecordFile file;
  const int error = file.OpenForReading(DataFilePath(store, DataFile::Players));
  if (error == ENOENT) return -1;
  StrictIf(store, error);
  const std::int32_t count = RecordCount(store, file);
  if (number >= 0 && number < count) {
    PlayerRecord::Bytes bytes{};
    StrictIf(store, file.ReadAt(static_cast<std::uint64_t>(number) * kPlayerRecordSize, bytes));
    if (SamePlayerName(PlayerNameField(bytes), name)) {
      stored = SoundPlayer(store, number, bytes);
      stored.RecordNumber = number;
      return number;
    }
  }
  std::int32_t position = -1;
  ScanOpenFile(store, file, 0, [&](std::int16_t p, PlayerBytes r) {
    if (!SamePlayerName(PlayerNameField(r), name)) return true;
    stored = SoundPlayer(store, p, r);
    stored.RecordNumber = p;
    position = p;
    return false;
  });
  return position;
}

void StorePlayerLastingly(DataStore& store, std::int32_t position, const PlayerRecord& record) {
  RecordFile file;
  OpenPlayersForWriting(store, file);
  if (position < 0 || position > RecordCount(store, file) || position >= kMaxPlayers) Strict(store, kShortTransfer);
  PlayerRecord numbered = record;
  numbered.RecordNumber = static_cast<std::int16_t>(position);
  WritePlayerAt(store, file, position, numbered);
  StrictIf(store, file.Sync());
  StrictIf(store, file.Close());
}

int StoreSettingsLastingly(DataStore& store, const GameSettings& settings) {
  const std::string path = DataFilePath(store, DataFile::Settings);
  const auto bytes = settings.Encode();
  RecordFile file;
  int error = file.OpenForWriting(path);
  if (error == ENOENT) {
    error = CreateFileWhole(path, bytes);
    if (error != EEXIST) return error;
    error = file.OpenForWriting(path);
  }
  if (error == 0) error = file.WriteAt(0, bytes);
  if (error == 0) error = file.Sync();
  if (error == 0) error = file.Close();
  return error;
}

int LastLostWrite(const DataStore& store) { return store.lastLostWrite; }
void ForgetLostWrites(DataStore& store) { store.lastLostWrite = 0; }

// ---- High scores ---------------------------------------------------------

void MergeIntoHighScores(HighScoreTable& table, const std::string& name, SixByteReal score) {
  const double s = score.ToDouble();
  for (int k = 0; k < kHighScorePlaces; ++k) {
    // Expects scores in descending order. An equal score goes above the older one: 700 merged into
    // 900, 700, 500 gives 900, 700 (new), 700, 500. A score below every place changes nothing.
    if (s >= table.Scores[k].ToDouble()) {
      // Moves from the bottom up, so no entry is overwritten before it has been copied; the last
      // one drops out.
      for (int j = kHighScorePlaces - 1; j > k; --j) {
        table.Names[j] = table.Names[j - 1];
        table.Scores[j] = table.Scores[j - 1];
      }
      table.Names[k] = name;
      table.Scores[k] = score;
      return;
    }
  }
}

HighScoreTable LoadHighScores(DataStore& store) { return highScoreFile.Load(store, ClearedHighScoreTable(), true); }

HighScoreTable ReadHighScores(const DataStore& store, std::int16_t n) {
  HighScoreTable table;
  const int error = highScoreFile.Read(store, n, table);
  if (error == kDamagedRecord) highScoreFile.RefuseDamaged(store, n);
  StrictIf(store, error, DataFile::HighScores);
  return table;
}

void WriteHighScores(DataStore& store, const HighScoreTable& table) {
  WithNodeLock(store, DataFile::HighScores, [&] { StrictIf(store, highScoreFile.Write(store, table), DataFile::HighScores); });
}

std::int32_t HighScoreFileReads(const DataStore& store) { return store.ranking.Reads(); }

HighScoreTable RebuildHighScores(DataStore& store) {
  HighScoreTable table;
  // The players are ranked under the lock too: a player written by another
  // node while this one waited for the lock is then in the table.
  WithNodeLock(store, DataFile::HighScores, [&] {
    HighScoreRanking& ranking = store.ranking;
    const bool watching = ranking.Resume(DataFilePath(store, DataFile::Players));
    std::int32_t ranked = ranking.RankedCount();
    RecordFile players;
    const int openError = players.OpenForReading(DataFilePath(store, DataFile::Players));
    if (openError != ENOENT) {
      StrictIf(store, openError);
      if (ranked < RecordCount(store, players)) {
        ranking.BeginReading();
        HighScoreRanking::Reading ranker(store, ranking);
        ranked = ScanOpenFile(store, players, ranked, [&](std::int16_t position, PlayerBytes bytes) {
          ranker.Take(position, bytes);
          return true;
        });
      }
    }
    ranking.EndReading(ranked, watching);
    table = ranking.Table();
    const std::string path = highScoreFile.Path(store);
    auto bytes = table.Encode();
    RecordFile file;
    int error = file.OpenForWriting(path);
    if (error == ENOENT) {
      error = CreateFileWhole(path, bytes);
      if (error != EEXIST) {
        StrictIf(store, error, DataFile::HighScores);
        return;
      }
      error = file.OpenForWriting(path);
    }
    StrictIf(store, error, DataFile::HighScores);
    StrictIf(store, file.WriteAt(0, bytes), DataFile::HighScores);
    std::uint64_t size = 0;
    StrictIf(store, file.Size(size), DataFile::HighScores);
    if (size != kHighScoreTableSize) StrictIf(store, file.Truncate(kHighScoreTableSize), DataFile::HighScores);
    StrictIf(store, file.Close(), DataFile::HighScores);
  }, LockWait::Rebuilding);
  return table;
}

// ---- Settings and hall of fame ---------------------------------------------

GameSettings NewGameSettings() { return NewGameSettingsFor(MonthAbbrev()); }

GameSettings LoadGameSettings(DataStore& store) { return settingsFile.Load(store, NewGameSettings(), false); }

bool ReadGameSettings(const DataStore& store, std::int16_t n, GameSettings& out) { return settingsFile.Read(store, n, out) == 0; }

void WriteGameSettings(DataStore& store, const GameSettings& settings) {
  WithNodeLock(store, DataFile::Settings, [&] {
    if (int error = settingsFile.Write(store, settings); error != 0) LogLostWrite(store, DataFile::Settings, error);
  });
}

GameSettings UpdateGameSettings(DataStore& store, const GameSettings& inMemory, const std::function<void(GameSettings&)>& change) {
  return settingsFile.Update(store, inMemory, change);
}

HallOfFame NewHallOfFame() { return NewHallOfFameFor(MonthAbbrev()); }

HallOfFame LoadHallOfFame(DataStore& store) { return hallFile.Load(store, NewHallOfFame(), false); }

bool ReadHallOfFame(const DataStore& store, std::int16_t n, HallOfFame& out) { return hallFile.Read(store, n, out) == 0; }

void WriteHallOfFame(DataStore& store, const HallOfFame& hall) {
  WithNodeLock(store, DataFile::HallOfFame, [&] {
    if (int error = hallFile.Write(store, hall); error != 0) LogLostWrite(store, DataFile::HallOfFame, error);
  });
}

HallOfFame UpdateHallOfFame(DataStore& store, const HallOfFame& inMemory, const std::function<void(HallOfFame&)>& change) {
  return hallFile.Update(store, inMemory, change);
}

void EraseDataFile(DataStore& store, DataFile file) {
  // Only the file itself is erased: a link (symbolic or hard), a FIFO or a
  // directory in its place is the sysop's to look at.
  const EntryKind kind = KindOfEntry(DataFilePath(store, file));
  RecordFile probe;
  int error = kind == EntryKind::SymbolicLink ? kSymbolicLink
              : kind == EntryKind::Directory  ? EISDIR
              : kind == EntryKind::Other      ? kNotRegularFile
              : kind == EntryKind::RegularFile && probe.OpenForReading(DataFilePath(store, file)) == kHardLinked
                  ? kHardLinked
                  : RemoveFile(DataFilePath(store, file));
  if (error == 0 || error == ENOENT) return;
  if (file == DataFile::Players || file == DataFile::HighScores) Strict(store, error, file);
}

}  // namespace fm
