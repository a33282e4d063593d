// The four data files and every operation on them. Reads take no lock;
// every write holds the node lock. Writes of a record that other nodes also
// write re-read it under the lock and apply only this node's change, so no
// node's update is lost.
//
// Saving has one meaning: a change is a function that the store applies
// once, under the lock, to the record as stored now (or, where the store
// holds none, to the game's copy), and the merged record comes back. The
// caller never applies it to its own copy first. One such operation for
// each record that changes: UpdatePlayer, UpdateGameSettings,
// UpdateHallOfFame.
//
// Failures: operations on the player file and on the high-score file are
// strict (an I/O failure ends the program with a run-time error); writes of
// the settings and the hall of fame are lenient (a failure is ignored and
// the copy in memory stands). A file that exists but cannot be opened or
// read is a strict failure for every load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "datafiles/records.h"

namespace fm {

struct DataStore;  // datafiles/store.h

enum class DataFile { Players, HighScores, HallOfFame, Settings };

// The folder of the data files in the door's directory, as the game names
// it, and its path on this system in the store's folder.
inline constexpr std::string_view kDataFolder = "data";
std::string DataFolderPath(const DataStore& store);

// The name as the game shows it ("data\Stats.Dat") and the path it is
// opened by on this system, in the store's folder.
std::string_view DataFileName(DataFile file);
std::string DataFilePath(const DataStore& store, DataFile file);
// Any other DOS name in the store's folder ("data", "data\busy.$$$") as
// its path on this system.
std::string StorePath(const DataStore& store, std::string_view dosName);
// A name in the store's folder as written (the bulletin, MARLNTOP.ANS).
std::string InStoreFolder(const DataStore& store, std::string_view name);
// A path in the store's folder as the sysop is told of it: named from the
// door directory ("data/Stats.Dat"), wherever the store's root is.
std::string ShownPath(const DataStore& store, std::string_view path);

// The player's name as stored: control characters taken out, cut to 30.
std::string CleanPlayerName(std::string_view name);
// Two names are the same player when their first 30 characters match,
// letter case aside.
bool SamePlayerName(std::string_view a, std::string_view b);

// Players.
std::int32_t CountPlayers(const DataStore& store);
PlayerRecord ReadPlayer(const DataStore& store, std::int16_t n);  // n counted from 1
// Writes the record at its RecordNumber under the lock; the number of
// records in the file appends it. Used when the whole record is meant.
void WritePlayer(DataStore& store, const PlayerRecord& record);

enum class FindResult { Found, Added, GameFull };
// Finds the caller by name in one pass or appends a new record numbered
// under the lock. GameFull: the file holds kMaxPlayers and nothing changed.
FindResult FindOrAddPlayer(DataStore& store, const std::string& userName, PlayerRecord& current, std::int32_t& playerCount);

// Re-reads the caller's record under the lock, applies `change` to it once
// and writes it; gives the merged record. `inMemory` is the game's copy
// (without the change). When the record at its number is no longer the
// caller's (the file was started anew meanwhile), the caller is looked for
// by name, and when absent `change` is applied to `inMemory`, which is
// appended.
PlayerRecord UpdatePlayer(DataStore& store, const PlayerRecord& inMemory, const std::function<void(PlayerRecord&)>& change);

// For the turn journal, under the node lock: where the player is stored
// now (at `number` when the name there matches, else the first record of
// that name), and its record; -1 when absent.
std::int32_t LocateStoredPlayer(const DataStore& store, std::int16_t number, const std::string& name, PlayerRecord& stored);
// Writes the record at `position` (the number of records appends it), as
// its RecordNumber, and makes it lasting. Strict.
void StorePlayerLastingly(DataStore& store, std::int32_t position, const PlayerRecord& record);
// Writes the settings record (making the file when it is missing) and
// makes it lasting. 0 or the error.
int StoreSettingsLastingly(DataStore& store, const GameSettings& settings);

// Visits every record of the player file in order, in one pass; `visit`
// gives false to stop. Gives the number of whole records seen.
std::int32_t ScanPlayers(const DataStore& store, const std::function<bool(std::int16_t position, const PlayerRecord&)>& visit);
// The same pass over the records' bytes, for a visitor that looks at a
// field or two (PlayerNameField, PlayerTotalScoreField) and decodes only
// the records it keeps.
std::int32_t ScanPlayerBytes(const DataStore& store,
    const std::function<bool(std::int16_t position, std::span<const std::uint8_t, kPlayerRecordSize>)>& visit);

// High scores.
HighScoreTable LoadHighScores(DataStore& store);
HighScoreTable ReadHighScores(const DataStore& store, std::int16_t n);
void WriteHighScores(DataStore& store, const HighScoreTable& table);
// Ranks every player by TotalScore into a fresh table (equal scores: the
// later player in the file above) and stores it with one write. Reads only
// the records that the last search or rebuild of this store has not seen,
// unless another process may have changed the player file since (then all);
// the store's own writes of one record are known.
HighScoreTable RebuildHighScores(DataStore& store);
// How often the rebuilds of this store have read the player file.
std::int32_t HighScoreFileReads(const DataStore& store);
// Puts one player into the table at the first place whose score it reaches.
void MergeIntoHighScores(HighScoreTable& table, const std::string& name, SixByteReal score);

// The errno of the last lenient write (settings, hall of fame) that
// failed since ForgetLostWrites, or 0. The game goes on after one; a tool
// that was asked to change a value must not say it did.
int LastLostWrite(const DataStore& store);
void ForgetLostWrites(DataStore& store);

// Settings.
GameSettings NewGameSettings();
GameSettings LoadGameSettings(DataStore& store);
bool ReadGameSettings(const DataStore& store, std::int16_t n, GameSettings& out);
void WriteGameSettings(DataStore& store, const GameSettings& settings);
// Re-reads the record under the lock, applies `change` once and writes it;
// gives the merged record. `inMemory` is the game's copy (without the
// change): when the stored record cannot be read, the change is applied to
// it and it is written.
GameSettings UpdateGameSettings(DataStore& store, const GameSettings& inMemory, const std::function<void(GameSettings&)>& change);

// Hall of fame.
HallOfFame NewHallOfFame();
HallOfFame LoadHallOfFame(DataStore& store);
bool ReadHallOfFame(const DataStore& store, std::int16_t n, HallOfFame& out);
void WriteHallOfFame(DataStore& store, const HallOfFame& hall);
HallOfFame UpdateHallOfFame(DataStore& store, const HallOfFame& inMemory, const std::function<void(HallOfFame&)>& change);

// Deletes the file; strict for the player and high-score files.
void EraseDataFile(DataStore& store, DataFile file);

}  // namespace fm
