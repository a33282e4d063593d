// Mounts that only this test process (and the programs it starts) sees:
// the process enters a mount namespace of its own (in a user namespace of
// its own where it is not root), so nothing is seen outside, and the
// mounts go with the process.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fm::test {

inline bool EnterPrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto write = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      return static_cast<bool>(out.flush());
    };
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A small tmpfs at `at`, in this process's own mount namespace.
inline bool MountSmallTmpfs(const std::string& at, const std::string& size = "512k") {
  return EnterPrivateMounts() && ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

// Why power cuts cannot be made here, or "" when they can: an ext4 file
// system on a loop device takes root (not only a user namespace's), the
// loop devices and the e2fsprogs and mount packages.
inline std::string PowerCutsUnavailable() {
  if (::geteuid() != 0) return "a power cut needs root (a loop device and an ext4 mount)";
  if (::access("/dev/loop-control", W_OK) != 0) return "no loop devices here (/dev/loop-control)";
  if (std::system("command -v mkfs.ext4 >/dev/null 2>&1 && command -v losetup >/dev/null 2>&1") != 0)
    return "mkfs.ext4 or losetup missing (packages e2fsprogs, mount)";
  return {};
}

// An ext4 file system in the file `image`, on a loop device, mounted at
// `at` in this process's own mount namespace; a power cut is a shutdown
// that writes nothing more, not even the file system's log. `error` says
// what failed.
class LoopDisk {
 public:
  LoopDisk(const std::string& image, std::string at) : at_(std::move(at)) {
    if (!EnterPrivateMounts()) {
      error = "no mount namespace of its own";
      return;
    }
    { std::ofstream(image, std::ios::binary); }
    std::filesystem::resize_file(image, 64 << 20);
    if (std::system(("mkfs.ext4 -q -F " + image + " >/dev/null 2>&1").c_str()) != 0) {
      error = "mkfs.ext4 failed";
      return;
    }
    if (FILE* out = ::popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r")) {
      char line[256] = {};
      if (std::fgets(line, sizeof line, out)) device_ = line;
      ::pclose(out);
    }
    while (!device_.empty() && (device_.back() == '\n' || device_.back() == ' ')) device_.pop_back();
    if (device_.empty()) {
      error = "no loop device could be set up";
      return;
    }
    if (!Mount()) error = "the loop device's ext4 cannot be mounted: " + std::string(std::strerror(errno));
  }
  ~LoopDisk() {
    ::umount2(at_.c_str(), MNT_DETACH);
    if (!device_.empty()) std::system(("losetup -d " + device_ + " >/dev/null 2>&1").c_str());
  }
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  bool ShutDownWithoutFlushing() {
    constexpr unsigned long kExt4Shutdown = _IOR('X', 125, std::uint32_t);  // EXT4_IOC_SHUTDOWN
    std::uint32_t noLogFlush = 2;                                          // EXT4_GOING_FLAGS_NOLOGFLUSH
    const int fd = ::open(at_.c_str(), O_RDONLY | O_DIRECTORY);
    const bool done = fd >= 0 && ::ioctl(fd, kExt4Shutdown, &noLogFlush) == 0;
    if (!done) error = "the shutdown failed: " + std::string(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return done;
  }

  // What the disk holds after the cut, its log replayed.
  bool MountAgain() {
    for (int i = 0; i < 100 && ::umount(at_.c_str()) != 0; ++i) {
      if (errno != EBUSY) break;
      ::usleep(20000);
    }
    if (Mount()) return true;
    error = "mounting again failed: " + std::string(std::strerror(errno));
    return false;
  }

  std::string error;

 private:
  bool Mount() { return ::mount(device_.c_str(), at_.c_str(), "ext4", 0, nullptr) == 0; }

  std::string at_;
  std::string device_;
};

}  // namespace fm::test
