#include "storage/file_maintenance.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "base/host_system.h"
#include "storage/atomic_file.h"
#include "storage/owner.h"
#include "storage/record_file.h"

namespace fm {
namespace {

int Errno() { return errno != 0 ? errno : EIO; }

// The writer's process id in a scratch file's name, or 0 when the name is
// none of ours.
long long ScratchFileOwner(const std::string& name) {
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".tmp") != 0) return 0;
  const std::string stem = name.substr(0, name.size() - 4);
  auto digits = [](const std::string& text) {
    return !text.empty() && text.size() <= 10 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (stem.rfind(".fm", 0) == 0) {  // .fm<pid>-<n>
    const auto dash = stem.find('-');
    if (dash == std::string::npos || !digits(stem.substr(3, dash - 3)) || !digits(stem.substr(dash + 1))) return 0;
    return std::stoll(stem.substr(3, dash - 3));
  }
  const auto last = stem.find_last_of('.');  // NAME.<pid>.<n>
  if (last == std::string::npos || last == 0 || !digits(stem.substr(last + 1))) return 0;
  const auto before = stem.find_last_of('.', last - 1);
  if (before == std::string::npos || before == 0 || !digits(stem.substr(before + 1, last - before - 1))) return 0;
  return std::stoll(stem.substr(before + 1, last - before - 1));
}

bool ProcessAlive(long long pid) {
  if (pid > std::numeric_limits<pid_t>::max()) return false;
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

std::vector<std::string> LeftoverTemporaryFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const long long owner = ScratchFileOwner(name);
    if (owner == 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (now - st.st_mtime < kLeftoverAgeSeconds || ProcessAlive(owner)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

int ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
  bytes.clear();
  int error = 0;
  int fd = OpenRegularFile(path, O_RDONLY, error);
  if (fd < 0) return error;
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno();
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      ::close(fd);
      return EFBIG;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return 0;
}

int ReplaceFileKeepingOwner(const std::string& path, std::span<const std::uint8_t> bytes) {
  return WriteFileAtomicallyKeepingOwner(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int CopyFileKeepingTimes(const std::string& from, const std::string& to, std::string& failed) {
  failed = from;
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  {
    int error = 0;
    const int source = OpenRegularFile(from, O_RDONLY, error);
    if (source < 0) return error;
    error = ::fstat(source, &st) != 0 ? Errno() : 0;
    ::close(source);
    if (error != 0) return error;
  }
  if (int error = ReadWholeFile(from, bytes); error != 0) return error;
  failed = to;
  // O_EXCL: a link already at the copy's name is not written through.
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 0777);
  if (fd < 0) return Errno();
  int error = GiveToFolderOwner(fd, to);
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fd, times) != 0) error = Errno();
  }
  // The original is erased or replaced right after: the copy must be on
  // the disk first, or a power cut could leave neither.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = Errno();
  if (::close(fd) != 0 && error == 0) error = Errno();
  if (error == 0) error = SyncDirectoryOf(to);
  return error;
}

int MakeDirectories(const std::string& path) {
  // Windows separates folders with either slash (C:\BBS\MAIL\OUT).
  constexpr std::string_view separators = kHostSystem == HostSystem::Windows ? "/\\" : "/";
  bool first = true;
  for (std::size_t slash = path.find_first_of(separators, 1);; slash = path.find_first_of(separators, slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) == 0) {
      if (int error = GiveToFolderOwner(part); error != 0) return error;
    } else if (errno != EEXIST) {
      return Errno();
    }
    // The first folder (the data directory) may be a link to where the
    // sysop keeps it; one below it that is a link could lead anywhere.
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) return Errno();
    if (S_ISLNK(st.st_mode) && !first) return kSymbolicLink;
    first = false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Errno();
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace fm
