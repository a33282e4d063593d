// Copies of files into a folder of backups, and the pruning of old
// backups. Every call gives 0 on success or the errno of what failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fm {

// Makes the directory and any missing parents; an existing one is no error.
int MakeDirectories(const std::string& path);
// Copies the file's bytes to `to`, replacing a file there. The copy is
// written under a temporary name and renamed, so it is whole or absent.
int CopyFileTo(const std::string& from, const std::string& to);
// The directories in `parent` whose names begin with `prefix`, oldest
// (by modification time, then name) first. Empty when `parent` is missing.
std::vector<std::string> SubdirectoriesOldestFirst(const std::string& parent, std::string_view prefix);
// Removes a directory and everything in it.
int RemoveTree(const std::string& path);

}  // namespace fm
