// The small file tests of start-up and the node lock, on DOS names.
#pragma once

#include <string_view>

namespace fm {

// True when an entry of that name exists, a directory included. Never fails.
[[nodiscard]] bool FileExists(std::string_view name);
// True when the name (cut to 67 characters) is a directory. Never fails.
[[nodiscard]] bool DirectoryExists(std::string_view name);
// Deletes the file when it exists; a failed deletion is a run-time error.
// A file that vanished in between (another node deleted it) is no error.
void DeleteIfExists(std::string_view name);

}  // namespace fm
