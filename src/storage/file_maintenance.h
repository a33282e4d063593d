// File operations of the sysop's maintenance tool: whole files read and
// replaced, backup copies and the directories they go into. Every call
// gives 0 or the errno of the failing system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fm {

// A whole file of at most maxBytes (more is EFBIG).
constexpr std::size_t kWholeFileLimit = std::size_t{64} << 20;
[[nodiscard]] int ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes = kWholeFileLimit);

// Gives the file these bytes in one step, keeping its permissions and
// owner (WriteFileAtomicallyKeepingOwner).
[[nodiscard]] int ReplaceFileKeepingOwner(const std::string& path, std::span<const std::uint8_t> bytes);

// A copy with the original's permissions and modification time; `to`
// must not exist yet. On failure `failed` is the path it was on, `from`
// or `to`.
[[nodiscard]] int CopyFileKeepingTimes(const std::string& from, const std::string& to, std::string& failed);

// The scratch files of whole-file replacements and of files made whole
// ("NAME.<pid>.<n>.tmp", ".fm<pid>-<n>.tmp") in `directory` that an
// interrupted writer left: its process is gone and the file is older than
// kLeftoverAge seconds, so no write in progress can own it. Names only.
constexpr int kLeftoverAgeSeconds = 60;
[[nodiscard]] std::vector<std::string> LeftoverTemporaryFiles(const std::string& directory);

// Makes the directory and any missing parents; an existing directory is
// no error. A folder below the first that is a symbolic link is
// kSymbolicLink: backups are not written through links.
[[nodiscard]] int MakeDirectories(const std::string& path);

}  // namespace fm
