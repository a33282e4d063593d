#include "storage/backup_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fm {

namespace {

bool IsDotOrDotDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Removes `name` in the directory `parent`: a directory with everything in
// it, anything else (a symbolic link included) by itself. Links are never
// followed, so nothing outside the tree goes.
int RemoveAt(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    if (errno != ENOTDIR && errno != ELOOP) return errno;
    return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT ? 0 : errno;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  int error = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    const int failed = RemoveAt(::dirfd(dir), entry->d_name);
    if (error == 0) error = failed;
  }
  ::closedir(dir);
  if (error != 0) return error;
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

std::vector<std::string> SubdirectoriesOldestFirst(const std::string& parent, std::string_view prefix) {
  struct Entry {
    timespec time;
    std::string path;
  };
  std::vector<Entry> entries;
  DIR* dir = ::opendir(parent.c_str());
  if (dir == nullptr) return {};
  const std::string base = parent.empty() || parent.back() == '/' ? parent : parent + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || IsDotOrDotDot(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
    entries.push_back({st.st_mtim, base + entry->d_name});
  }
  ::closedir(dir);
  const auto older = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (older(a.time, b.time)) return true;
    if (older(b.time, a.time)) return false;
    return a.path < b.path;
  });
  std::vector<std::string> paths;
  for (const Entry& entry : entries) paths.push_back(entry.path);
  return paths;
}

int RemoveTree(const std::string& path) { return RemoveAt(AT_FDCWD, path.c_str()); }

}  // namespace fm
