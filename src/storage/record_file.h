// Files of fixed-size records and the lock file of the data directory, on
// POSIX. Every call gives 0 on success or the errno of the failing system
// call; short reads give kShortTransfer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/run_time_error.h"

namespace fm {

// kShortTransfer, kNotRegularFile, kSymbolicLink and FileErrorText are
// in base/run_time_error.h.

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile() { (void)Close(); }  // a caller who must know closes first

  // Both refuse a file that has another name too (kHardLinked).
  [[nodiscard]] int OpenForReading(const std::string& path);
  [[nodiscard]] int OpenForWriting(const std::string& path);  // the file must exist
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  [[nodiscard]] int ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes);
  // Reads as much as there is, up to bytes.size(); `got` says how much.
  [[nodiscard]] int ReadSome(std::uint64_t offset, std::span<std::uint8_t> bytes, std::size_t& got);
  [[nodiscard]] int WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  [[nodiscard]] int Size(std::uint64_t& size);
  [[nodiscard]] int Truncate(std::uint64_t size);
  // What was written made lasting (fdatasync).
  [[nodiscard]] int Sync();
  [[nodiscard]] int Close();

 private:
  [[nodiscard]] int Open(const std::string& path, int flags);

  int fd_ = -1;
};

// kHardLinked when the open file has more than one name, else 0 (or the
// errno of fstat).
[[nodiscard]] int RefuseHardLinked(int fd);

// Every open of a data file, the lock file or a backup copy: never blocks
// (O_NONBLOCK, so a FIFO cannot hold it), never follows a symbolic link at
// the last step (kSymbolicLink), and gives only a regular file
// (kNotRegularFile, EISDIR for a directory). The fd, or -1 with the code
// in `error`.
[[nodiscard]] int OpenRegularFile(const std::string& path, int flags, int& error, unsigned mode = 0666);

// Writes every byte, at the descriptor's own offset or at `offset`; a
// signal does not cut it short. 0 or the errno of the failing write
// (ENOSPC when a write at an offset takes nothing).
[[nodiscard]] int WriteAll(int fd, std::span<const std::uint8_t> bytes);
[[nodiscard]] int WriteAll(int fd, std::string_view bytes);
[[nodiscard]] int WriteAllAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// What is at the name, looked at without following a link.
enum class EntryKind { Absent, RegularFile, SymbolicLink, Directory, Other };
[[nodiscard]] EntryKind KindOfEntry(const std::string& path);

// Any directory entry of that name, a directory included.
[[nodiscard]] bool PathExists(const std::string& path);
[[nodiscard]] bool IsDirectory(const std::string& path);
[[nodiscard]] int MakeDirectory(const std::string& path);
[[nodiscard]] int RemoveFile(const std::string& path);
// Creates an empty file when none exists; an existing one is left alone.
[[nodiscard]] int CreateEmptyFile(const std::string& path);
// The directory entry of a file just made (or removed) made lasting: an
// fsync of the folder that holds `path`. 0 or errno.
[[nodiscard]] int SyncDirectoryOf(const std::string& path);
// Makes the file with exactly these bytes, appearing whole or not at all,
// a power cut included (its bytes and then its name made lasting). EEXIST
// when the name is already taken.
[[nodiscard]] int CreateFileWhole(const std::string& path, std::span<const std::uint8_t> bytes);

// The node lock file. It exists while a node writes; the node that made it
// holds a write lock (fcntl, on the open file) on it for as long, so a file
// whose lock nobody holds was left by a node that died, or by a program
// that only creates and deletes the file.
class LockFile {
 public:
  enum class Attempt { Taken, HeldByLiveNode, Stale, Failed };

  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

  // One try: makes the file with `content` when it is absent and holds it.
  // When it is present and nobody holds it, takes it over (rewriting the
  // content) if `takeOverStale`, otherwise reports Stale. On Failed, `error`
  // holds the errno.
  [[nodiscard]] Attempt TryTake(const std::string& path, std::string_view content, bool takeOverStale, int& error);
  [[nodiscard]] bool Held() const { return fd_ >= 0; }
  // Deletes the file this object holds and lets it go. 0 or errno.
  [[nodiscard]] int Release();
  // Lets the lock go and leaves the file: another node takes it over as
  // one whose holder is gone.
  void LetGoKeepingFile();

  // Whether a lock file is there and whether a live node holds it; looks
  // only, deletes nothing.
  enum class State { Absent, HeldByLiveNode, Stale, NotAFile };
  [[nodiscard]] static State Probe(const std::string& path);

  // Deletes the file at `path` unless a live node holds it. `wasLive` tells
  // which; an absent file is no error.
  [[nodiscard]] static int RemoveIfStale(const std::string& path, bool& wasLive);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace fm
