// The copy the monthly rollover keeps of the files it erases, so that a
// month can always be brought back.
#pragma once

#include <string>
#include <string_view>

namespace fm {

struct DataStore;  // datafiles/store.h

constexpr std::string_view kRolloverBackupPrefix = "rollover-";
constexpr int kRolloverBackupsKept = 3;

// The folder in the data folder that holds the rollover's and repair's
// backups (data/backup), as its path on this system.
std::string BackupFolderPath(const DataStore& store);

// Copies the player, high-score and hall-of-fame files into
// data/backup/rollover-<month>/ (<month> as YYYY-MM; "-2", "-3" and so on
// follow when that folder exists already), then removes the oldest rollover
// folders beyond the last three. Gives the folder. A copy that fails is a
// run-time error naming the file: nothing may be erased without its copy.
std::string BackUpBeforeRollover(const DataStore& store, std::string_view month);

}  // namespace fm
