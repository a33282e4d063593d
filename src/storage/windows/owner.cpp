// Who owns what the program makes, on Windows: a new file or folder takes
// its folder's access control list, which is what the door's user needs,
// so nothing is given away. Only the read-only attribute makes an entry
// one the door cannot write.
#include "storage/owner.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace fm {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

int GiveToFolderOwner(int, const std::string&) { return 0; }
int GiveToFolderOwner(const std::string&) { return 0; }

int OpenCreating(const std::string& path, int flags, unsigned mode) { return ::open(path.c_str(), flags | O_CREAT, mode); }

std::string UnwritableByOwnerOf(const std::string&, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return "";
  return (st.st_mode & 0200) != 0 ? "" : "read-only (its read-only attribute is set)";
}

}  // namespace fm
