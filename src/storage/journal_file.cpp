#include "storage/journal_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include "storage/owner.h"
#include "storage/record_file.h"

namespace fm {
namespace {

constexpr std::uint8_t kMagic0 = 'F';
constexpr std::uint8_t kMagic1 = 'J';

int Errno() { return errno != 0 ? errno : EIO; }

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// A write lock on the whole file held by the open file itself (see the
// node lock's file), gone when it is closed or its process dies.
int TryLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : Errno();
#else
  return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : Errno();
#endif
}

bool StillNamed(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int SyncData(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : Errno(); }

}  // namespace

std::vector<std::uint8_t> EncodeJournalEntry(const JournalEntry& entry) {
  std::vector<std::uint8_t> out{kMagic0, kMagic1, static_cast<std::uint8_t>(entry.kind), 0};
  PutU32(out, entry.sequence);
  PutU32(out, static_cast<std::uint32_t>(entry.payload.size()));
  out.insert(out.end(), entry.payload.begin(), entry.payload.end());
  PutU32(out, Crc(out));
  return out;
}

JournalContents DecodeJournal(std::span<const std::uint8_t> bytes) {
  JournalContents contents;
  std::size_t at = 0;
  while (bytes.size() - at >= kJournalEntryOverhead) {
    const auto entry = bytes.subspan(at);
    if (entry[0] != kMagic0 || entry[1] != kMagic1 || entry[3] != 0) break;
    const std::uint8_t kind = entry[2];
    if (kind != static_cast<std::uint8_t>(JournalEntryKind::Turn) &&
        kind != static_cast<std::uint8_t>(JournalEntryKind::Resolved)) {
      break;
    }
    const std::uint32_t length = GetU32(entry, 8);
    if (length > kJournalPayloadLimit || entry.size() < kJournalEntryOverhead + length) break;
    const std::size_t checked = 12 + length;
    if (GetU32(entry, checked) != Crc(entry.first(checked))) break;
    JournalEntry decoded;
    decoded.kind = static_cast<JournalEntryKind>(kind);
    decoded.sequence = GetU32(entry, 4);
    decoded.payload.assign(entry.begin() + 12, entry.begin() + static_cast<std::ptrdiff_t>(checked));
    contents.entries.push_back(std::move(decoded));
    at += checked + 4;
  }
  contents.tornBytes = bytes.size() - at;
  return contents;
}

int JournalFile::Create(const std::string& path) {
  Close();
  const std::string directory = FolderOf(path);
  int error = 0;
  int fd = -1;
#ifdef O_TMPFILE
  // Made without a name, locked, then named: no other process can find it
  // unlocked and take it for one whose writer is gone.
  fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    error = GiveToFolderOwner(fd, path);
    if (error == 0) error = TryLock(fd);
    if (error == 0) {
      const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) error = Errno();
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    fd_ = fd;
    path_ = path;
    // The name made lasting too: a journal that vanished with a power cut
    // would take its turns with it.
    return SyncDirectoryOf(path);
  }
#endif
  // Without unnamed files: made, locked, and still ours by that name.
  for (int round = 0; round < 8; ++round) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return Errno();
    error = GiveToFolderOwner(fd, path);
    if (error == 0) error = TryLock(fd);
    if (error == 0 && StillNamed(fd, path)) {
      fd_ = fd;
      path_ = path;
      return SyncDirectoryOf(path);
    }
    ::close(fd);
    if (error != 0) return error;
  }
  return EAGAIN;
}

int JournalFile::OpenIfAbandoned(const std::string& path, bool& gone) {
  Close();
  gone = false;
  int error = 0;
  const int fd = OpenRegularFile(path, O_RDWR, error);
  if (fd < 0) return error;
  error = TryLock(fd);
  if (error == EAGAIN || error == EACCES) {
    ::close(fd);
    return 0;
  }
  if (error != 0 || !StillNamed(fd, path)) {
    ::close(fd);
    return error == 0 ? ENOENT : error;  // removed meanwhile by another
  }
  fd_ = fd;
  path_ = path;
  gone = true;
  return 0;
}

int JournalFile::OpenUnlocked(const std::string& path) {
  Close();
  int error = 0;
  const int fd = OpenRegularFile(path, O_RDWR, error);
  if (fd < 0) return error;
  fd_ = fd;
  path_ = path;
  return 0;
}

int JournalFile::Append(const JournalEntry& entry) {
  if (fd_ < 0) return EBADF;
  if (entry.payload.size() > kJournalPayloadLimit) return EINVAL;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Errno();
  // Behind the whole entries: a tail cut short by an earlier failure is
  // written over.
  JournalContents contents;
  if (int error = Read(contents); error != 0) return error;
  const auto end = static_cast<off_t>(static_cast<std::size_t>(st.st_size) - contents.tornBytes);
  const std::vector<std::uint8_t> bytes = EncodeJournalEntry(entry);
  int error = WriteAllAt(fd_, static_cast<std::uint64_t>(end), bytes);
  if (error == 0) error = SyncData(fd_);
  if (error != 0 && ::ftruncate(fd_, end) == 0) SyncData(fd_);
  return error;
}

int JournalFile::Read(JournalContents& contents) {
  contents = {};
  if (fd_ < 0) return EBADF;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errno();
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > kJournalFileLimit) return EFBIG;
    bytes.insert(bytes.end(), buffer, buffer + n);
    at += n;
  }
  contents = DecodeJournal(bytes);
  return 0;
}

int JournalFile::Clear() {
  if (fd_ < 0) return EBADF;
  if (::ftruncate(fd_, 0) != 0) return Errno();
  return SyncData(fd_);
}

int JournalFile::Remove() {
  if (fd_ < 0) return 0;
  int error = 0;
  if (StillNamed(fd_, path_) && ::unlink(path_.c_str()) != 0 && errno != ENOENT) error = Errno();
  Close();
  return error;
}

void JournalFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::vector<std::string> JournalFilesIn(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  const std::string suffix = kJournalSuffix;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fm
