// Whether a drop file may be used: it must open for reading and be a
// regular file. The door only reads it, so a file it may not write (a
// BBS's 0644 file of another user, a read-only folder) is still its drop
// file.
#pragma once

#include <string>

namespace fm {

// 0, or what stops it: ENOENT when nothing is there, EACCES, EISDIR,
// kNotRegularFile (a FIFO, device or socket).
int DropFileAccess(const std::string& path);

}  // namespace fm
