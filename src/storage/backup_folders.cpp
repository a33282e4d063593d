#include "storage/backup_folders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fm {

namespace fs = std::filesystem;

std::vector<std::string> SubdirectoriesOldestFirst(const std::string& parent, std::string_view prefix) {
  struct Entry {
    fs::file_time_type time;
    std::string path;
  };
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code ignored;
    if (!it->is_directory(ignored)) continue;
    entries.push_back({fs::last_write_time(it->path(), ignored), it->path().string()});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.time != b.time ? a.time < b.time : a.path < b.path;
  });
  std::vector<std::string> paths;
  for (const Entry& entry : entries) paths.push_back(entry.path);
  return paths;
}

int RemoveTree(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
  return error ? (error.value() != 0 ? error.value() : EIO) : 0;
}

}  // namespace fm
