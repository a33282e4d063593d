#include "storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "storage/owner.h"
#include "storage/record_file.h"

namespace fm {

namespace {

// Opens a file of our own beside `path`; the process id keeps nodes
// sharing the directory apart, the counter steps past leftovers.
int CreateTemporary(const std::string& path, std::string& temporary, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int Replace(const std::string& path, std::string_view bytes, bool keepOwner, mode_t newMode = 0666) {
  struct stat old {};
  const bool present = lstat(path.c_str(), &old) == 0;
  // The tool's data files: a link there is never replaced (nor its target
  // written, nor its target's owner copied). Whatever the file, only a
  // regular file is replaced; a directory, FIFO or device is the sysop's.
  if (present && S_ISLNK(old.st_mode)) {
    if (keepOwner) return kSymbolicLink;
    if (stat(path.c_str(), &old) != 0) return errno;
  }
  if (present && S_ISDIR(old.st_mode)) return EISDIR;
  if (present && !S_ISREG(old.st_mode)) return kNotRegularFile;
  // Nor is a data file with another name: the sysop's link would silently
  // keep the old content.
  if (present && keepOwner && old.st_nlink > 1) return kHardLinked;
  const bool keep = keepOwner && present;
  std::string temporary;
  int fd = CreateTemporary(path, temporary, keep ? (old.st_mode & 07777) : newMode);
  if (fd < 0) return errno;
  auto fail = [&](int error) {
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    return error;
  };
  if (keep) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
    // Only root may give a file away; anyone else keeps it as it is made.
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0 &&
        errno != EPERM) {
      return fail(errno);
    }
  } else if (int error = GiveToFolderOwner(fd, path); error != 0) {
    return fail(error);
  }
  if (int error = WriteAll(fd, bytes); error != 0) return fail(error);
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return fail(errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return 0;
}

}  // namespace

int WriteFileAtomically(const std::string& path, std::string_view bytes) { return Replace(path, bytes, false); }

int WriteFileAtomicallyKeepingOwner(const std::string& path, std::string_view bytes) {
  return Replace(path, bytes, true);
}

int WriteScriptAtomically(const std::string& path, std::string_view bytes) { return Replace(path, bytes, false, 0777); }

}  // namespace fm
