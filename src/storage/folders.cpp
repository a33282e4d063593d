#include "storage/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "storage/owner.h"
#include "storage/record_file.h"

namespace fm {

namespace {

// What an entry is when ListFiles leaves it out; empty for a regular file
// it lists (or one gone meanwhile).
const char* OtherKind(const std::string& folder, const std::string& name) {
  struct stat st {};
  if (::lstat((folder + "/" + name).c_str(), &st) != 0) return "";
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (!S_ISREG(st.st_mode)) return "a device";
  return name[0] == '.' ? "a hidden file" : "";
}

int ForEachEntry(const std::string& folder, const std::function<void(const std::string&)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.empty() && name != "." && name != "..") visit(name);
  }
  ::closedir(dir);
  return 0;
}

}  // namespace

int ListFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  return ForEachEntry(folder, [&](const std::string& name) {
    struct stat st {};
    if (name[0] != '.' && ::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      names.push_back(name);
    }
  });
}

int ListOtherEntries(const std::string& folder, std::vector<OtherEntry>& entries) {
  entries.clear();
  return ForEachEntry(folder, [&](const std::string& name) {
    if (const std::string kind = OtherKind(folder, name); !kind.empty()) entries.push_back({name, kind});
  });
}

int MovePath(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PlaceFile(const std::string& path, std::string_view bytes, unsigned mode, bool durable) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string hidden = folder + "." + name + "." + std::to_string(::getpid()) + ".new";
  const int fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return errno;
  int error = GiveToFolderOwner(fd, path);
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0 && durable && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(hidden.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(hidden.c_str());
  return error;
}

int PlaceLinkOrCopy(const std::string& existing, const std::string& path, unsigned mode) {
  const std::size_t slash = path.rfind('/');
  const std::string hidden = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                             (slash == std::string::npos ? path : path.substr(slash + 1)) + "." +
                             std::to_string(::getpid()) + ".link";
  if (::link(existing.c_str(), hidden.c_str()) == 0) {
    if (std::rename(hidden.c_str(), path.c_str()) == 0) return 0;
    const int error = errno;
    ::unlink(hidden.c_str());
    return error;
  }
  const int fd = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return PlaceFile(path, bytes, mode);
}

void AppendLogLine(const std::string& path, std::string_view line) {
  const int fd =
      OpenCreating(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  struct stat st {};
  // One write with O_APPEND: lines of processes writing at once do not mix.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) (void)WriteAll(fd, line);  // a line not written is dropped
  ::close(fd);
}

int FileMode(const std::string& path, unsigned& mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  mode = static_cast<unsigned>(st.st_mode) & 07777u;
  return 0;
}

int FileBytes(const std::string& path, std::uint64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EISDIR;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int FileWrittenAt(const std::string& path, long long& nanoseconds) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  nanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
  return 0;
}

int FolderLock::Take(const std::string& path, int waitMilliseconds) {
  Release();
  fd_ = OpenCreating(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) return errno;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      Release();
      return error;
    }
    if (std::chrono::steady_clock::now() >= until) {
      Release();
      return EWOULDBLOCK;
    }
    // A blocking wait with a bound: the other run is short.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void FolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace fm
