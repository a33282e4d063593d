#include "storage/file_checks.h"

#include <cerrno>
#include <string>

#include "base/run_time_error.h"
#include "storage/files.h"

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

}  // namespace fm
