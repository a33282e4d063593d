#include "storage/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "storage/owner.h"

namespace fm {
namespace {

int Errno() { return errno != 0 ? errno : EIO; }

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// An open that may not block or follow a link: kSymbolicLink for a link,
// kNotRegularFile (EISDIR) for what is no regular file.
int OpenRegular(const char* path, int flags, int& error, mode_t mode = 0) {
  error = 0;
  const int fd = OpenRetry(path, flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, mode);
  if (fd < 0) {
    error = Errno();
    if (error == ELOOP) {
      struct stat st {};
      if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) error = kSymbolicLink;
    } else if (error == ENXIO || error == EWOULDBLOCK) {
      error = kNotRegularFile;  // a FIFO without a reader, a device
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = Errno();
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
  }
  if (error == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  return WriteAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

int WriteAllAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

// A write lock on the whole file, held by the open file itself (so a second
// open in the same process sees it too), gone when the file is closed or
// the process dies.
int TryWriteLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
#ifdef F_OFD_SETLK
  int rc = ::fcntl(fd, F_OFD_SETLK, &fl);
#else
  int rc = ::fcntl(fd, F_SETLK, &fl);
#endif
  return rc == 0 ? 0 : Errno();
}

bool SameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  if (::fstat(fd, &a) != 0 || ::lstat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::atomic<unsigned> tempCounter{0};

// What was written to `fd` made lasting (fdatasync); a file system that
// cannot sync (EINVAL) or takes no writes anyway (EROFS) is no error.
int SyncBytes(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : Errno(); }

// The new file handed over: kept open in `fdOut`, or closed; its name made
// lasting when `lastingName` is given.
int HandOver(int fd, bool keepOpen, int& fdOut, const std::string& lastingName) {
  if (keepOpen) {
    fdOut = fd;
  } else {
    ::close(fd);
  }
  return lastingName.empty() ? 0 : SyncDirectoryOf(lastingName);
}

#ifdef O_TMPFILE
// The file made without a name in `dir` and then linked to `path`. Gives
// ENOENT (or another errno that lets the caller try the next way) when the
// file system has no such files.
int CreateUnnamedThenLink(const std::string& dir, const std::string& path, std::span<const std::uint8_t> bytes,
                          bool lockIt, bool lasting, bool keepOpen, int& fdOut) {
  const int fd = OpenRetry(dir.c_str(), O_TMPFILE | O_RDWR, 0666);
  if (fd < 0) return ENOENT;
  int error = GiveToFolderOwner(fd, path);
  if (error == 0) error = WriteAllAt(fd, 0, bytes);
  if (error == 0 && lockIt) error = TryWriteLock(fd);
  if (error == 0 && lasting) error = SyncBytes(fd);
  if (error == 0) {
    std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return HandOver(fd, keepOpen, fdOut, lasting ? path : std::string());
    error = Errno();
  }
  ::close(fd);
  return error;
}
#endif

// Writes `bytes` into a file that has no name yet, optionally write-locks
// it, and then gives it the name `path` only if that name is free. On
// success `fdOut` is the open file when `keepOpen`, otherwise it is closed.
// `lasting`: the bytes reach the disk before the name does, and the name
// after, so that a power cut leaves the file whole or absent, never empty.
int CreateNamed(const std::string& path, std::span<const std::uint8_t> bytes, bool lockIt, bool lasting,
                bool keepOpen, int& fdOut) {
  fdOut = -1;
  const std::string dir = FolderOf(path);
  int error = 0;
#ifdef O_TMPFILE
  error = CreateUnnamedThenLink(dir, path, bytes, lockIt, lasting, keepOpen, fdOut);
  if (error == 0 || error == EEXIST ||
      (error != ENOENT && error != EPERM && error != EOPNOTSUPP && error != EXDEV)) {
    return error;
  }
#endif
  // A named scratch file beside the target, linked to the target's name.
  std::string temp = dir + "/.fm" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++) + ".tmp";
  int fd = OpenRetry(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return Errno();
  error = GiveToFolderOwner(fd, path);
  if (error == 0) error = WriteAllAt(fd, 0, bytes);
  if (error == 0 && lockIt) error = TryWriteLock(fd);
  if (error == 0 && lasting) error = SyncBytes(fd);
  if (error == 0) {
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return HandOver(fd, keepOpen, fdOut, lasting ? path : std::string());
    }
    error = Errno();
  }
  ::unlink(temp.c_str());
  ::close(fd);
  if (error == EEXIST) return error;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return error;
  // A file system without hard links: create-if-absent, then fill.
  fd = OpenRetry(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return Errno();
  if (lockIt) TryWriteLock(fd);
  error = GiveToFolderOwner(fd, path);
  if (error == 0) error = WriteAllAt(fd, 0, bytes);
  if (error == 0 && lasting) error = SyncBytes(fd);
  if (error != 0) {
    ::unlink(path.c_str());
    ::close(fd);
    return error;
  }
  return HandOver(fd, keepOpen, fdOut, lasting ? path : std::string());
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, int& error, unsigned mode) {
  return OpenRegular(path.c_str(), flags, error, static_cast<mode_t>(mode));
}

EntryKind KindOfEntry(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::Absent;
  if (S_ISREG(st.st_mode)) return EntryKind::RegularFile;
  if (S_ISLNK(st.st_mode)) return EntryKind::SymbolicLink;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

int RecordFile::OpenForReading(const std::string& path) { return Open(path, O_RDONLY); }

int RecordFile::OpenForWriting(const std::string& path) { return Open(path, O_RDWR); }

int RecordFile::Open(const std::string& path, int flags) {
  (void)Close();  // what the caller needs is how the new open went
  int error = 0;
  fd_ = OpenRegular(path.c_str(), flags, error);
  if (fd_ >= 0 && (error = RefuseHardLinked(fd_)) != 0) (void)Close();  // refused: the refusal is the error
  return error;
}

int RefuseHardLinked(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Errno();
  return st.st_nlink > 1 ? kHardLinked : 0;
}

int RecordFile::ReadSome(std::uint64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return EBADF;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int RecordFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  std::size_t got = 0;
  int error = ReadSome(offset, bytes, got);
  if (error != 0) return error;
  return got == bytes.size() ? 0 : kShortTransfer;
}

int RecordFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return EBADF;
  return WriteAllAt(fd_, offset, bytes);
}

int RecordFile::Size(std::uint64_t& size) {
  size = 0;
  if (fd_ < 0) return EBADF;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Errno();
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int RecordFile::Truncate(std::uint64_t size) {
  if (fd_ < 0) return EBADF;
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : Errno();
}

int RecordFile::Sync() {
  if (fd_ < 0) return EBADF;
  return SyncBytes(fd_);
}

int RecordFile::Close() {
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 || errno == EINTR ? 0 : Errno();
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return Errno();
  return GiveToFolderOwner(path);
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : Errno(); }

int CreateEmptyFile(const std::string& path) {
  int error = 0;
  int fd = OpenRegular(path.c_str(), O_RDWR | O_CREAT | O_EXCL, error, 0666);
  if (fd >= 0) {
    error = GiveToFolderOwner(fd, path);
  } else if (error == EEXIST) {
    fd = OpenRegular(path.c_str(), O_RDWR, error);
  }
  if (fd >= 0) ::close(fd);
  return error;
}

int SyncDirectoryOf(const std::string& path) {
  const int fd = OpenRetry(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return Errno();
  const int error = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? Errno() : 0;
  ::close(fd);
  return error;
}

int CreateFileWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
  int fd = -1;
  return CreateNamed(path, bytes, false, true, false, fd);
}

LockFile::~LockFile() {
  if (fd_ >= 0) (void)Release();  // a destructor has no one to tell
}

LockFile::Attempt LockFile::TryTake(const std::string& path, std::string_view content, bool takeOverStale,
                                    int& error) {
  error = 0;
  if (fd_ >= 0) return Attempt::Taken;
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  // A few rounds: the file may vanish or be replaced between our steps.
  for (int round = 0; round < 8; ++round) {
    int fd = -1;
    error = CreateNamed(path, bytes, true, false, true, fd);
    if (error == 0) {
      fd_ = fd;
      path_ = path;
      return Attempt::Taken;
    }
    if (error != EEXIST) return Attempt::Failed;
    fd = OpenRegular(path.c_str(), O_RDWR, error);
    if (fd < 0) {
      if (error == ENOENT) continue;  // released meanwhile
      return Attempt::Failed;
    }
    int lockError = TryWriteLock(fd);
    if (lockError == EAGAIN || lockError == EACCES) {
      ::close(fd);
      error = 0;
      return Attempt::HeldByLiveNode;
    }
    if (lockError != 0) {
      ::close(fd);
      error = lockError;
      return Attempt::Failed;
    }
    if (!SameFile(fd, path)) {  // deleted or replaced while we locked it
      ::close(fd);
      continue;
    }
    if (!takeOverStale) {
      ::close(fd);
      error = 0;
      return Attempt::Stale;
    }
    // Ours now: nobody else can lock this file while we hold it.
    if (::ftruncate(fd, 0) != 0 || (error = WriteAllAt(fd, 0, bytes)) != 0) {
      if (error == 0) error = Errno();
      ::close(fd);
      return Attempt::Failed;
    }
    fd_ = fd;
    path_ = path;
    return Attempt::Taken;
  }
  // The file kept changing hands under us: busy.
  error = 0;
  return Attempt::HeldByLiveNode;
}

int LockFile::Release() {
  if (fd_ < 0) return 0;
  int error = 0;
  // Delete the name only while it is still ours.
  if (SameFile(fd_, path_) && ::unlink(path_.c_str()) != 0 && errno != ENOENT) error = Errno();
  ::close(fd_);
  fd_ = -1;
  return error;
}

void LockFile::LetGoKeepingFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

LockFile::State LockFile::Probe(const std::string& path) {
  int error = 0;
  int fd = OpenRegular(path.c_str(), O_RDWR, error);
  if (fd < 0) {
    if (error == ENOENT) return State::Absent;
    if (error == kNotRegularFile || error == kSymbolicLink || error == EISDIR) return State::NotAFile;
    return PathExists(path) ? State::Stale : State::Absent;
  }
  int lockError = TryWriteLock(fd);
  ::close(fd);  // also lets go of the lock just taken
  return lockError == EAGAIN || lockError == EACCES ? State::HeldByLiveNode : State::Stale;
}

int LockFile::RemoveIfStale(const std::string& path, bool& wasLive) {
  wasLive = false;
  int error = 0;
  int fd = OpenRegular(path.c_str(), O_RDWR, error);
  if (fd < 0) {
    if (error == ENOENT) return 0;
    // Something else under the lock's name is the sysop's to look at.
    if (error == kNotRegularFile || error == kSymbolicLink || error == EISDIR) return error;
    // Not ours to open (read-only data directory, another owner): try to
    // delete it as the plain protocol would.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return Errno();
  }
  int lockError = TryWriteLock(fd);
  if (lockError == EAGAIN || lockError == EACCES) {
    wasLive = true;
    ::close(fd);
    return 0;
  }
  if (SameFile(fd, path) && ::unlink(path.c_str()) != 0 && errno != ENOENT) error = Errno();
  ::close(fd);
  return error;
}

}  // namespace fm
