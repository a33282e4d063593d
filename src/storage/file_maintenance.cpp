#include "storage/file_maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "storage/atomic_file.h"

namespace fm {
namespace {

int Errno() { return errno != 0 ? errno : EIO; }

int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The directory entry of a new file made lasting.
int SyncDirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno();
  int error = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? Errno() : 0;
  ::close(fd);
  return error;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Errno();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = Errno();
    ::close(fd);
    return error;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = Errno();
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

int CopyFileKeepingTimes(const std::string& from, const std::string& to) {
  std::vector<std::uint8_t> bytes;
  if (int error = ReadWholeFile(from, bytes); error != 0) return error;
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return Errno();
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (fd < 0) return Errno();
  int error = WriteAll(fd, bytes.data(), bytes.size());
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
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return Errno();
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Errno();
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace fm
