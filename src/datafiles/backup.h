// The copy the monthly rollover keeps of the files it erases, so that a
// month can always be brought back.
#pragma once

#include <string>
#include <string_view>

namespace fm {

struct DataStore;  // datafiles/store.h

constexpr std::string_view kBackupDirectory = "data/backup";
constexpr std::string_view kRolloverBackupPrefix = "rollover-";
constexpr int kRolloverBackupsKept = 3;

// Copies the player, high-score and hall-of-fame files into
// data/backup/rollover-<month>/ (<month> as YYYY-MM; "-2", "-3" and so on
// follow when that folder exists already), then removes the oldest rollover
// folders beyond the last three. Gives the folder. A copy that fails is a
// run-time error naming the file: nothing may be erased without its copy.
std::string BackUpBeforeRollover(const DataStore& store, std::string_view month);

}  // namespace fm
