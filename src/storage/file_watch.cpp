#include "storage/file_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace fm {
namespace {

// File systems on which every write passes through this machine's kernel,
// so inotify hears it. Network and cluster file systems (NFS, SMB, 9p,
// FUSE) and layered ones (overlay) are left out: a write made elsewhere
// would go unheard.
bool LocalFileSystem(const std::string& directory) {
  struct statfs fs {};
  if (::statfs(directory.c_str(), &fs) != 0) return false;
  constexpr std::array<std::uint32_t, 6> kLocal = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0xF2F52010,  // f2fs
      0x2FC12FC1,  // zfs
  };
  for (std::uint32_t type : kLocal) {
    if (static_cast<std::uint32_t>(fs.f_type) == type) return true;
  }
  return false;
}

bool SameInode(const std::string& path, dev_t device, ino_t inode) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// The kernel retires an inotify instance when its last descriptor closes,
// and waits for a grace period to do it, often ten milliseconds or more. A
// process that ends with an instance open would make whoever waits for it
// (the BBS, for the door) wait that long too. So at the end the instances
// still open are left to a child that holds only them, and that closes
// them once this process is gone.
constexpr int kMostInstances = 4;
int openInstances[kMostInstances] = {-1, -1, -1, -1};

void HandInstancesOffAtExit() {
  int highest = -1;
  for (int fd : openInstances) highest = std::max(highest, fd);
  if (highest < 0) return;
  int gone[2];
  if (::pipe(gone) != 0) return;
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(gone[0]);
    return;  // the pipe's other end closes with this process
  }
  // The child: nothing but the instances and the end that tells it this
  // process has ended; then the kernel's wait is its own.
  auto kept = [&](unsigned fd) {
    if (fd == static_cast<unsigned>(gone[0])) return true;
    for (int instance : openInstances)
      if (instance >= 0 && fd == static_cast<unsigned>(instance)) return true;
    return false;
  };
  const unsigned last = static_cast<unsigned>(std::max(highest, gone[0]));
  unsigned from = 0;
  for (unsigned fd = 0; fd <= last; ++fd) {
    if (!kept(fd)) continue;
    if (fd > from) ::close_range(from, fd - 1, 0);
    from = fd + 1;
  }
  ::close_range(from, ~0U, 0);
  char byte;
  while (::read(gone[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

void NoteInstance(int fd, bool open) {
  static bool handOffArmed = false;
  if (open && !handOffArmed) handOffArmed = std::atexit(HandInstancesOffAtExit) == 0;
  for (int& slot : openInstances) {
    if (open && slot < 0) {
      slot = fd;
      return;
    }
    if (!open && slot == fd) {
      slot = -1;
      return;
    }
  }
}

}  // namespace

bool FileChangeWatch::Start(const std::string& path) {
  Stop();
  path_ = path;
  const auto slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!LocalFileSystem(directory)) return false;
  // One instance for the life of the object: closing one waits for the
  // kernel to retire its watches, up to tens of milliseconds.
  if (fd_ < 0) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) NoteInstance(fd_, true);
  }
  if (fd_ < 0) return false;
  Drain();  // what the earlier watches left
  directoryWatch_ = ::inotify_add_watch(fd_, directory.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  fileWatch_ = ::inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
  struct stat st {};
  if (directoryWatch_ < 0 || fileWatch_ < 0 || ::stat(path.c_str(), &st) != 0) {
    Stop();
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  changed_ = false;
  return true;
}

void FileChangeWatch::Stop() {
  for (int* watch : {&fileWatch_, &directoryWatch_}) {
    if (*watch >= 0) ::inotify_rm_watch(fd_, *watch);
    *watch = -1;
  }
  changed_ = true;
}

void FileChangeWatch::Close() {
  Stop();
  if (fd_ >= 0) {
    NoteInstance(fd_, false);
    ::close(fd_);
  }
  fd_ = -1;
}

bool FileChangeWatch::Changed() {
  Drain();
  if (!changed_ && !SameInode(path_, device_, inode_)) changed_ = true;
  return changed_;
}

void FileChangeWatch::Settle() {
  Drain();
  if (fileWatch_ >= 0) changed_ = false;
}

void FileChangeWatch::Drain() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN) changed_ = true;  // the watch itself failed
      return;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.wd == fileWatch_ || (event.mask & IN_Q_OVERFLOW) != 0) {
        changed_ = true;  // written, cut, renamed, deleted, or events lost
        // The file is gone and its watch with it; its inode number may come
        // back on another file, which nothing watches.
        if (event.wd == fileWatch_ && (event.mask & IN_IGNORED) != 0) fileWatch_ = -1;
      } else if (event.wd == directoryWatch_) {
        // The data directory sees other files come and go (the lock file);
        // only this name matters, in any letter case.
        if (event.len > 0 && ::strcasecmp(name, name_.c_str()) == 0) changed_ = true;
      }
      // Anything else is the end of an earlier watch.
    }
  }
}

}  // namespace fm
