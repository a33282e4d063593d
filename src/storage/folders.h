// Folders of whole files that other programs fill and empty (a mailer's
// inbound and outbound), the modes of secret files, and a lock that keeps
// two runs of one job apart. Every call gives 0 or the errno of the failing
// system call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

// The names of the regular files in a folder (no directories, no entries
// beginning with '.'), in no particular order.
[[nodiscard]] int ListFiles(const std::string& folder, std::vector<std::string>& names);

// The entries ListFiles leaves out ("." and ".." aside): each name with
// what it is ("a hidden file", "a link", "a folder", "a FIFO", "a device",
// "a socket").
struct OtherEntry {
  std::string name;
  std::string kind;
};
[[nodiscard]] int ListOtherEntries(const std::string& folder, std::vector<OtherEntry>& entries);

// Moves a file within one file system; an existing `to` is replaced.
[[nodiscard]] int MovePath(const std::string& from, const std::string& to);

// Writes a new file of these bytes and mode in one step: a hidden name in
// the same folder first (mailers skip names beginning with '.'), then
// renamed into place. `durable`: on the disk before the rename (a file that
// can be had again, such as a copy of one the sender keeps sending until
// it is answered, need not wait for that).
[[nodiscard]] int PlaceFile(const std::string& path, std::string_view bytes, unsigned mode, bool durable = true);

// Puts an existing file at a second name in one step: a hard link where
// the file system allows one (the mailer's unlink after sending leaves the
// original), else a copy placed as PlaceFile does.
[[nodiscard]] int PlaceLinkOrCopy(const std::string& existing, const std::string& path, unsigned mode);

// Appends a line (ending in its newline; base/log_line.h makes it) to a
// log file in one write, so that lines of processes writing at once do not
// mix; only to a regular file and never through a symbolic link, and never
// waiting: a log that cannot be written is no reason to stop.
void AppendLogLine(const std::string& path, std::string_view line);

// The permission bits of an existing file.
[[nodiscard]] int FileMode(const std::string& path, unsigned& mode);
// The size in bytes of a regular file.
[[nodiscard]] int FileBytes(const std::string& path, std::uint64_t& size);
// When a file was last written, in nanoseconds since 1970.
[[nodiscard]] int FileWrittenAt(const std::string& path, long long& nanoseconds);

// An exclusive lock on a lock file, held until Release or the end of the
// process; Take waits at most `waitMilliseconds`.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }
  // 0, EWOULDBLOCK when another holder kept it for the whole wait, or errno.
  [[nodiscard]] int Take(const std::string& path, int waitMilliseconds);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace fm
