// No change watch on Windows: a watch there costs a thread or a directory
// handle per file, and the callers read the file again when it "may have
// changed", which here is always.
#include "storage/file_watch.h"

namespace fm {

bool FileChangeWatch::Start(const std::string& path) {
  path_ = path;
  changed_ = true;
  return false;
}
void FileChangeWatch::Stop() { changed_ = true; }
void FileChangeWatch::Close() { changed_ = true; }
bool FileChangeWatch::Changed() { return true; }
void FileChangeWatch::Settle() {}
void FileChangeWatch::Drain() {}

}  // namespace fm
