#include "storage/owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace fm {
namespace {

// The owner a new entry at `path` should have, when it is not the one the
// system gives: only root can give a file away, so only root asks.
bool FolderOwner(const std::string& path, uid_t& uid, gid_t& gid) {
  if (::geteuid() != 0) return false;
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return false;
  uid = folder.st_uid;
  gid = folder.st_gid;
  return true;
}

// A file system without owners (FAT), or one whose root is no root (NFS):
// the entry stays as made, as it would for any other user.
int Failure() { return errno == EPERM || errno == EINVAL || errno == EOPNOTSUPP || errno == EROFS ? 0 : errno; }

}  // namespace

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int GiveToFolderOwner(int fd, const std::string& path) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!FolderOwner(path, uid, gid)) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_uid == uid && st.st_gid == gid) return 0;
  return ::fchown(fd, uid, gid) == 0 ? 0 : Failure();
}

int GiveToFolderOwner(const std::string& path) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!FolderOwner(path, uid, gid)) return 0;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (st.st_uid == uid && st.st_gid == gid) return 0;
  return ::fchownat(AT_FDCWD, path.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Failure();
}

int OpenCreating(const std::string& path, int flags, unsigned mode) {
  const int plain = flags & ~(O_CREAT | O_EXCL);
  for (int round = 0; round < 4; ++round) {
    int fd = ::open(path.c_str(), plain | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
    if (fd >= 0) {
      if (int error = GiveToFolderOwner(fd, path); error != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST || (flags & O_EXCL) != 0) return -1;
    fd = ::open(path.c_str(), plain, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != ENOENT) return fd;
    // Deleted between the two opens: make it after all.
  }
  errno = EAGAIN;
  return -1;
}

namespace {

std::string UserName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g != nullptr ? g->gr_name : std::to_string(gid);
}

// The groups a user is in: the primary one and those the group file lists.
std::vector<gid_t> GroupsOf(uid_t uid, gid_t primary) {
  std::vector<gid_t> groups{primary};
  const passwd* user = ::getpwuid(uid);
  if (user == nullptr) return groups;
  const std::string name = user->pw_name;
  int count = 32;
  for (int round = 0; round < 4; ++round) {
    groups.assign(static_cast<std::size_t>(count), 0);
    if (::getgrouplist(name.c_str(), primary, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      return groups;
    }
  }
  return {primary};
}

}  // namespace

std::string UnwritableByOwnerOf(const std::string& folder, const std::string& path) {
  struct stat door {};
  struct stat st {};
  if (::stat(folder.c_str(), &door) != 0 || ::lstat(path.c_str(), &st) != 0) return "";
  if (door.st_uid == 0 || S_ISLNK(st.st_mode)) return "";  // root writes anything; a link is reported as one
  const bool directory = S_ISDIR(st.st_mode);
  const mode_t need = directory ? 3 : 2;  // write, and for a folder search
  mode_t granted = st.st_mode & 7;
  if (st.st_uid == door.st_uid) {
    granted = (st.st_mode >> 6) & 7;
  } else {
    for (gid_t gid : GroupsOf(door.st_uid, door.st_gid)) {
      if (gid == st.st_gid) granted = (st.st_mode >> 3) & 7;
    }
  }
  if ((granted & need) == need) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return UserName(st.st_uid) + ":" + GroupName(st.st_gid) + " " + mode + ", not writable by " + UserName(door.st_uid);
}

}  // namespace fm
