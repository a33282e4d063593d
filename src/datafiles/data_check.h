// Checking and mending the data files as a sysop's tool finds them: any
// size, any bytes. The byte-level work is pure (tests and the fuzzer feed
// it bytes); CheckDataFiles and RepairDataFiles do it on the files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"

namespace fm {

struct Finding {
  std::string file;          // as the game names it: "data\Stats.Dat"
  std::int32_t record = -1;  // counted from 0; -1: the file as a whole
  std::string field;         // empty: the record or the file as a whole
  std::string problem;
  bool mendable = true;
  bool operator==(const Finding&) const = default;
};

// mm/dd/yy with a month 01-12 and a day 01-31.
bool IsGameDate(const std::string& text);

// What in one record's bytes lies beyond what the game can reach: an amount
// (ReachableAmount), a text's length byte, a date, the record's number.
// The one rule for the door, which refuses such a record, and for check.
std::vector<Finding> RecordOutOfBounds(const DataStore& store, DataFile file, std::int32_t record, std::span<const std::uint8_t> bytes);
// The door's refusal of such a record: the run-time error of a damaged
// file, naming the file, the record and the field.
void RequireRecordInBounds(const DataStore& store, DataFile file, std::int32_t record, std::span<const std::uint8_t> bytes);

std::vector<Finding> CheckFileBytes(const DataStore& store, DataFile file, std::span<const std::uint8_t> bytes);
// The bytes with every mendable finding mended; `month` ("Jan" to "Dec")
// for creation values. Records without findings keep their bytes, but for
// their numbers when a zero-filled player record before them is dropped.
std::vector<std::uint8_t> MendFileBytes(const DataStore& store, DataFile file, std::span<const std::uint8_t> bytes, const std::string& month);

// Every data file and the lock file; reads only. An absent file is no
// finding (the door makes it).
std::vector<Finding> CheckDataFiles(const DataStore& store);

struct RepairResult {
  std::string backupDirectory;            // empty: nothing was changed
  std::vector<std::string> backedUp;      // the paths of the files copied
  std::vector<Finding> mended;
  std::vector<Finding> left;
  std::vector<std::string> rebuilt;       // files made anew from others
  // The settings' fields (their record names, "SysopLevel") that a settings
  // file too short to hold them got back at their defaults.
  std::vector<std::string> settingsDefaulted;
};
// Under the node lock: copies each file it will change into
// data/backup/<stamp>/ (a suffix when that exists), then mends them. The
// high-score table is made anew from the player file when either changed.
// A run-time error names the file it was working on (ProgramEnd::file).
RepairResult RepairDataFiles(DataStore& store, const std::string& stamp);

}  // namespace fm
