#include "datafiles/node_lock.h"

#include <cerrno>
#include <string>

#include "datafiles/guarded_write.h"
#include "door/door.h"
#include "door/platform/files.h"
#include "door/platform/record_file.h"

namespace fm {

namespace {
constexpr std::size_t kDirectoryNameCapacity = 67;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  return FileExistsOnDisk(ResolveDosPath(name));
}

bool DirectoryExists(std::string_view name) {
  name = name.substr(0, kDirectoryNameCapacity);
  if (name.empty()) return false;
  return DirectoryExistsOnDisk(ResolveDosPath(name));
}

void DeleteIfExists(std::string_view name) {
  if (!FileExists(name)) return;
  const std::string path = ResolveDosPath(name);
  int error = DeleteFile(path);
  if (error != 0 && error != ENOENT) FileRunTimeError(error, path, true);
}

void ReleaseNodeLock() {
  if (!FileExists(kLockFileName)) return;
  bool wasLive = false;
  const std::string path = ResolveDosPath(kLockFileName);
  int error = LockFile::RemoveIfStale(path, wasLive);
  if (error != 0 && error != ENOENT) FileRunTimeError(error, path, true);
}

}  // namespace fm
