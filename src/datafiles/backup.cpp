#include "datafiles/backup.h"

#include <cerrno>

#include "base/run_time_error.h"
#include "datafiles/datafiles.h"
#include "storage/backup_folders.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"

namespace fm {

std::string BackupFolderPath(const DataStore& store) { return DataFolderPath(store) + "/backup"; }

std::string BackUpBeforeRollover(const DataStore& store, std::string_view month) {
  const std::string parent = BackupFolderPath(store);
  const std::string base = parent + "/" + std::string(kRolloverBackupPrefix) + std::string(month);
  std::string folder = base;
  for (int n = 2; FileExistsOnDisk(folder); ++n) folder = base + "-" + std::to_string(n);
  if (int error = MakeDirectories(folder); error != 0) FileRunTimeError(error, ShownPath(store, folder), true);

  for (DataFile file : {DataFile::Players, DataFile::HighScores, DataFile::HallOfFame}) {
    const std::string from = DataFilePath(store, file);
    if (!FileExistsOnDisk(from)) continue;
    const std::string name = from.substr(from.find_last_of('/') + 1);
    std::string failed;
    if (int error = CopyFileKeepingTimes(from, folder + "/" + name, failed); error != 0) {
      FileRunTimeError(error, ShownPath(store, failed), true);
    }
  }

  std::vector<std::string> kept = SubdirectoriesOldestFirst(parent, kRolloverBackupPrefix);
  for (std::size_t i = 0; i + kRolloverBackupsKept < kept.size(); ++i) {
    if (kept[i] != folder) (void)RemoveTree(kept[i]);  // an old copy left behind is no reason to stop
  }
  return folder;
}

}  // namespace fm
