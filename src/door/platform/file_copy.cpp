/*
 * Copies files by way of a temporary sibling, and makes, lists and removes directories. CopyFileTo
 * opens both ends, CopyBytes and WriteAll move the data, and a rename publishes the result only
 * after every earlier step succeeded. Failures from system calls and from std::filesystem both
 * come back as plain error numbers.
 */
#include "door/platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fm {

namespace fs = std::filesystem;

namespace {

int ErrnoOf(const std::error_code& error) { return error ? (error.value() != 0 ? error.value() : EIO) : 0; }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    // A write may take only part: of 100 bytes with 60 taken, the loop goes round for the other
    // 40.
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the bytes of one open file into another; 0 or errno.
int CopyBytes(int in, int out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) return errno;
  }
}

}  // namespace

int MakeDirectories(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  return ErrnoOf(error);
}

int CopyFileTo(const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; fstat then turns away
  // whatever is not a regular file.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return EINVAL;
  }
  const std::string partial = to + ".partial";
  const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    // Saved first, since the close below may change errno.
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = CopyBytes(in, out);
  // Flushed before the rename, so `to` is not replaced until the new bytes have been synced; the
  // first error is the one kept.
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  if (error == 0 && ::rename(partial.c_str(), to.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(partial.c_str());
  return error;
}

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
    // Equal times fall back to the path, which keeps the order repeatable.
    return a.time != b.time ? a.time < b.time : a.path < b.path;
  });
  std::vector<std::string> paths;
  for (const Entry& entry : entries) paths.push_back(entry.path);
  return paths;
}

int RemoveTree(const std::string& path) {
  std::error_code error;
  // A path that does not exist is no error here and gives 0.
  fs::remove_all(path, error);
  return ErrnoOf(error);
}

}  // namespace fm
