// The small file tests of the node lock and start-up, on DOS names.
#pragma once

#include <string_view>

namespace fm {

// True when an entry of that name exists, a directory included. Never fails.
bool FileExists(std::string_view name);
// True when the name (cut to 67 characters) is a directory. Never fails.
bool DirectoryExists(std::string_view name);
// Deletes the file when it exists; a failed deletion is a run-time error.
// A file that vanished in between (another node deleted it) is no error.
void DeleteIfExists(std::string_view name);
// Start-up: deletes a lock file left behind by a node that is gone. A lock
// that a live node holds at this moment is left alone.
void ReleaseNodeLock();

}  // namespace fm
