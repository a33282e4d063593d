// Replacing a whole file in one step, so that a reader sees either the old
// file or the new one, never a part.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// Writes bytes to a new file next to `path` and renames it over `path`.
// Gives 0, or the errno of the step that failed; on a failure the new file
// is removed and an earlier file at `path` stays as it was.
[[nodiscard]] int WriteFileAtomically(const std::string& path, std::string_view bytes);

// The same, the new file taking the old one's permissions and, where the
// process may, its owner and group: the tool run by root must not leave
// files the door's user cannot write.
[[nodiscard]] int WriteFileAtomicallyKeepingOwner(const std::string& path, std::string_view bytes);

// The same for a shell script: the new file may be run (as far as the
// umask lets it).
[[nodiscard]] int WriteScriptAtomically(const std::string& path, std::string_view bytes);

}  // namespace fm
