// The folders of backup copies: which there are, oldest first, and their
// removal. (Copying a file into one is in file_maintenance.h.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fm {

// The directories in `parent` whose names begin with `prefix`, oldest
// (by modification time, then name) first. Empty when `parent` is missing.
[[nodiscard]] std::vector<std::string> SubdirectoriesOldestFirst(const std::string& parent, std::string_view prefix);
// Removes a directory and everything in it. 0 or the errno of the failure.
[[nodiscard]] int RemoveTree(const std::string& path);

}  // namespace fm
