// Whether a file may have been changed, by any process on this machine,
// since a given moment: an inotify watch on the file and on its directory
// (for the name being deleted, renamed or made anew). Only on file systems
// whose every writer is this machine's kernel; elsewhere, or where the
// system refuses a watch, the answer is always "changed".
#pragma once

#include <cstdint>

#include <string>

namespace fm {

class FileChangeWatch {
 public:
  FileChangeWatch() = default;
  FileChangeWatch(const FileChangeWatch&) = delete;
  FileChangeWatch& operator=(const FileChangeWatch&) = delete;
  ~FileChangeWatch() { Close(); }

  // Watches the existing file `path` from now on, ending an earlier watch.
  // False when its changes cannot be watched.
  [[nodiscard]] bool Start(const std::string& path);
  // Ends the watch; Changed() is true from now on.
  void Stop();
  // Also lets go of the kernel's instance, which can take the kernel tens
  // of milliseconds; a watch kept for the whole process is best left to the
  // process's end, where an instance still open is closed by a child after
  // the process is gone, so that the wait holds up nobody.
  void Close();
  // True when the file may have changed since Start or the last Settle,
  // or when `path` now names another file (the current directory changed).
  [[nodiscard]] bool Changed();
  // Takes every change so far as known (the caller's own write).
  void Settle();

 private:
  void Drain();

  int fd_ = -1;
  int fileWatch_ = -1;
  int directoryWatch_ = -1;
  std::string path_;
  std::string name_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool changed_ = true;
};

}  // namespace fm
