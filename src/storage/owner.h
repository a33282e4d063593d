// Who owns what the program makes. The sysop's tool is often run as root,
// while the door runs as the BBS's user: a file or folder made by root
// would then be one the door cannot write. So, when the program runs as
// root, everything it makes is given the owner and group of the folder it
// goes into; run as anyone else, it keeps what the system gives.
#pragma once

#include <string>

namespace fm {

// The folder a path is in: "." for a bare name, "/" for one at the root.
[[nodiscard]] std::string FolderOf(const std::string& path);

// `fd` is a file or folder just made that has, or is about to get, the
// name `path`. 0 or the errno of the failing fchown.
[[nodiscard]] int GiveToFolderOwner(int fd, const std::string& path);
// The same for an entry already at `path` (a folder just made), without
// following a link.
[[nodiscard]] int GiveToFolderOwner(const std::string& path);

// open(2) with O_CREAT where the file may already be there: a file this
// call makes is given to the folder's owner, one that was there is left as
// it is. The fd, or -1 with errno set.
[[nodiscard]] int OpenCreating(const std::string& path, int flags, unsigned mode);

}  // namespace fm

namespace fm {

// Whether the owner of `folder` (the door's directory, whose user runs the
// door) may write the entry at `path`: for a folder, make and remove names
// in it. "" when so, or when nothing is there; otherwise who has it, as
// "root:root 0644, not writable by bbs".
[[nodiscard]] std::string UnwritableByOwnerOf(const std::string& folder, const std::string& path);

}  // namespace fm
