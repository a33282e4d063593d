// DOS file names on this system: a backslash separates directories, and a
// name that does not exist as written is looked up whatever its letter case
// (a data directory copied from DOS holds FLTMRLIN.DAT; BBSes write
// door.sys or DOOR.SYS). MakeDirectory and RemoveFile are in record_file.h.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "storage/record_file.h"

namespace fm {

// The last name a lookup had to search for and what it found, so that a
// name looked up again (the drop file: once to check it, once to read it)
// has its folder read only once. One per store or session; safe to share
// between threads.
class DosNameCache {
 public:
  // What `written` was found as, when it was the last name searched for.
  [[nodiscard]] bool Find(const std::string& written, std::string& resolved) const;
  void Keep(const std::string& written, const std::string& resolved) const;

 private:
  mutable std::mutex mutex_;
  mutable std::string written_;
  mutable std::string resolved_;
};

// The path of an existing entry that the DOS name names, each component
// matched case-insensitively where it does not exist as written; when no
// entry matches, the name as written with '/' separators. A relative name
// is looked up in `folder` ("" or ".": the current directory), which is
// taken as written and put in front of the path given.
[[nodiscard]] std::string ResolveDosPath(std::string_view dosName, const std::string& folder = {},
                                         const DosNameCache* cache = nullptr);

// Any entry of that (already resolved) name, a directory included.
[[nodiscard]] bool FileExistsOnDisk(const std::string& path);
[[nodiscard]] bool DirectoryExistsOnDisk(const std::string& path);
// 0 or the errno of the failed deletion.
[[nodiscard]] inline int DeleteFile(const std::string& path) { return RemoveFile(path); }

// Reads a whole text file of at most maxBytes bytes (more is an error,
// EFBIG). 0 or errno; `opened` tells whether the open itself succeeded.
constexpr std::size_t kTextFileLimit = 1 << 20;
[[nodiscard]] int ReadTextFile(const std::string& path, std::string& content, bool& opened,
                 std::size_t maxBytes = kTextFileLimit);

// The current directory ("" when it cannot be read) and changing it
// (0 or errno).
[[nodiscard]] std::string CurrentDirectory();
[[nodiscard]] int ChangeDirectory(const std::string& path);

}  // namespace fm
