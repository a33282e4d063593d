// The calls of posix_files.h on the Win32 API.
#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "storage/windows/posix_files.h"
#include "base/windows/win32_text.h"

namespace {

// Far beyond any data, so that holding it bars no read or write.
constexpr std::uint64_t kFcntlLockByte = std::uint64_t{1} << 62;
constexpr std::uint64_t kFlockLockByte = kFcntlLockByte + 1;

// Windows 10's deletion that takes the name away at once (the headers
// declare it only for later targets than the one built for).
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionInfoEx {
  DWORD Flags;
};
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
      return EAGAIN;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

int Fail(DWORD error) {
  errno = ErrnoFor(error);
  return -1;
}
int FailLast() { return Fail(GetLastError()); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::int64_t NanosecondsSince1601(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

struct timespec UnixTime(const FILETIME& time) {
  // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s on.
  const std::int64_t ticks = NanosecondsSince1601(time) - 116444736000000000LL;
  struct timespec out {};
  out.tv_sec = static_cast<time_t>(ticks / 10000000);
  out.tv_nsec = static_cast<long>((ticks % 10000000) * 100);
  return out;
}

FILETIME FileTimeOf(const struct timespec& time) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(time.tv_sec) * 10000000ULL +
                              static_cast<std::uint64_t>(time.tv_nsec / 100) + 116444736000000000ULL;
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(ticks);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return out;
}

int StatHandle(HANDLE handle, struct fm_posix_stat* st) {
  *st = {};
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    st->st_mode = type == FILE_TYPE_PIPE ? S_IFIFO : S_IFCHR;
    st->st_nlink = 1;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return FailLast();
  st->st_dev = info.dwVolumeSerialNumber;
  st->st_uid = 0;
  st->st_gid = 0;
  st->st_ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  st->st_nlink = info.nNumberOfLinks;
  st->st_size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  // The permission bits are the owner's alone: who else may read a file
  // is its folder's access control list, not these bits.
  const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    st->st_mode = S_IFLNK | 0700;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    st->st_mode = S_IFDIR | 0700;
  } else {
    st->st_mode = S_IFREG | (readOnly ? 0400 : 0600);
  }
  st->st_atim = UnixTime(info.ftLastAccessTime);
  st->st_mtim = UnixTime(info.ftLastWriteTime);
  st->st_ctim = UnixTime(info.ftCreationTime);
  return 0;
}

int StatPath(const char* path, struct fm_posix_stat* st, bool followLink) {
  const std::wstring wide = fm::WideFromUtf8(path);
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailLast();
  const int rc = StatHandle(handle, st);
  CloseHandle(handle);
  return rc;
}

// The path of an open directory (or file), for the *at calls.
std::string PathOf(int fd) {
  if (fd == AT_FDCWD) return ".";
  wchar_t buffer[32768];
  const DWORD length = GetFinalPathNameByHandleW(HandleOf(fd), buffer, 32768, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= 32768) return {};
  return fm::Utf8FromWide(std::wstring(buffer, length));
}

std::string PathAt(int dirFd, const char* name) {
  if (dirFd == AT_FDCWD || name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) return name;
  return PathOf(dirFd) + "\\" + name;
}

int OpenWide(const std::wstring& path, int flags) {
  DWORD access = 0;
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      access = GENERIC_WRITE;
      break;
    case O_RDWR:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      access = GENERIC_READ;
  }
  DWORD creation = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL)) {
    creation = CREATE_NEW;
  } else if ((flags & O_CREAT) && (flags & O_TRUNC)) {
    creation = CREATE_ALWAYS;
  } else if (flags & O_CREAT) {
    creation = OPEN_ALWAYS;
  } else if (flags & O_TRUNC) {
    creation = TRUNCATE_EXISTING;
  }
  // Directories open too (for fstat and the *at calls), as on POSIX.
  DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if (flags & O_NOFOLLOW) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              creation, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailLast();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    int refused = 0;
    if ((flags & O_NOFOLLOW) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) refused = ELOOP;
    if ((flags & O_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) refused = ENOTDIR;
    if (refused != 0) {
      CloseHandle(handle);
      errno = refused;
      return -1;
    }
  }
  int crtFlags = _O_BINARY | (flags & O_APPEND);
  if ((flags & (O_WRONLY | O_RDWR)) == 0) crtFlags |= _O_RDONLY;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), crtFlags);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// The place of a transfer or lock in the file.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// At most a gigabyte in one ReadFile or WriteFile; the callers loop.
DWORD OneTransfer(std::size_t size) { return size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size); }

int LockByte(int fd, std::uint64_t byte, bool take, bool wait) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  OVERLAPPED at = At(byte);
  if (!take) return UnlockFileEx(handle, 0, 1, 0, &at) ? 0 : FailLast();
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(handle, flags, 0, 1, 0, &at) ? 0 : FailLast();
}

}  // namespace

struct fm_posix_dir {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool haveEntry = false;
  int fd = -1;
  std::string path;
  fm_posix_dirent entry{};
};

int fm_posix_stat(const char* path, struct fm_posix_stat* st) { return StatPath(path, st, true); }
int fm_posix_lstat(const char* path, struct fm_posix_stat* st) { return StatPath(path, st, false); }

int fm_posix_fstat(int fd, struct fm_posix_stat* st) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  return StatHandle(handle, st);
}

int fm_posix_fstatat(int dirFd, const char* name, struct fm_posix_stat* st, int flags) {
  return StatPath(PathAt(dirFd, name).c_str(), st, (flags & AT_SYMLINK_NOFOLLOW) == 0);
}

int fm_posix_open(const char* path, int flags, ...) { return OpenWide(fm::WideFromUtf8(path), flags); }

long long fm_posix_read(int fd, void* buffer, std::size_t size) { return _read(fd, buffer, OneTransfer(size)); }

long long fm_posix_write(int fd, const void* buffer, std::size_t size) { return _write(fd, buffer, OneTransfer(size)); }

char* fm_posix_getcwd(char* buffer, std::size_t size) {
  wchar_t wide[32768];
  const DWORD length = GetCurrentDirectoryW(32768, wide);
  if (length == 0 || length >= 32768) {
    FailLast();
    return nullptr;
  }
  const std::string path = fm::Utf8FromWide(std::wstring_view(wide, length));
  if (path.size() + 1 > size) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

int fm_posix_openat(int dirFd, const char* name, int flags, ...) {
  return OpenWide(fm::WideFromUtf8(PathAt(dirFd, name)), flags);
}

int fm_posix_unlink(const char* path) {
  const std::wstring wide = fm::WideFromUtf8(path);
  // The name goes at once even while another node holds the file open
  // (Windows 10's POSIX deletion); elsewhere when the last handle closes.
  HANDLE handle = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailLast();
  DispositionInfoEx disposition{kDispositionDelete | kDispositionPosixSemantics};
  bool deleted = SetFileInformationByHandle(handle, kFileDispositionInfoEx, &disposition, sizeof disposition);
  if (!deleted) {
    FILE_DISPOSITION_INFO plain{};
    plain.DeleteFile = TRUE;
    deleted = SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain);
  }
  const DWORD error = GetLastError();
  CloseHandle(handle);
  return deleted ? 0 : Fail(error);
}

int fm_posix_unlinkat(int dirFd, const char* name, int flags) {
  const std::string path = PathAt(dirFd, name);
  if (flags & AT_REMOVEDIR) return RemoveDirectoryW(fm::WideFromUtf8(path).c_str()) ? 0 : FailLast();
  return fm_posix_unlink(path.c_str());
}

int fm_posix_rename(const char* from, const char* to) {
  return MoveFileExW(fm::WideFromUtf8(from).c_str(), fm::WideFromUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : FailLast();
}

int fm_posix_mkdir(const char* path, unsigned) {
  return CreateDirectoryW(fm::WideFromUtf8(path).c_str(), nullptr) ? 0 : FailLast();
}

int fm_posix_link(const char* existing, const char* name) {
  return CreateHardLinkW(fm::WideFromUtf8(name).c_str(), fm::WideFromUtf8(existing).c_str(), nullptr) ? 0
                                                                                                       : FailLast();
}

long long fm_posix_pread(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  OVERLAPPED at = At(static_cast<std::uint64_t>(offset));
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd), buffer, OneTransfer(size), &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return FailLast();
  }
  return got;
}

long long fm_posix_pwrite(int fd, const void* buffer, std::size_t size, std::int64_t offset) {
  OVERLAPPED at = At(static_cast<std::uint64_t>(offset));
  DWORD put = 0;
  if (!WriteFile(HandleOf(fd), buffer, OneTransfer(size), &put, &at)) return FailLast();
  return put;
}

int fm_posix_fsync(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  BY_HANDLE_FILE_INFORMATION info;
  // A directory has nothing of its own to flush here.
  if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EINVAL;
    return -1;
  }
  if (FlushFileBuffers(handle)) return 0;
  // A handle opened only for reading has nothing to flush.
  if (GetLastError() == ERROR_ACCESS_DENIED) {
    errno = EINVAL;
    return -1;
  }
  return FailLast();
}

int fm_posix_ftruncate(int fd, std::int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(HandleOf(fd), FileEndOfFileInfo, &end, sizeof end) ? 0 : FailLast();
}

int fm_posix_fcntl(int fd, int command, struct flock* lock) {
  if ((command != F_SETLK && command != F_SETLKW) || lock == nullptr || lock->l_start != 0 || lock->l_len != 0) {
    errno = EINVAL;
    return -1;
  }
  return LockByte(fd, kFcntlLockByte, lock->l_type != F_UNLCK, command == F_SETLKW);
}

int fm_posix_flock(int fd, int operation) {
  if (operation & LOCK_UN) return LockByte(fd, kFlockLockByte, false, false);
  return LockByte(fd, kFlockLockByte, true, (operation & LOCK_NB) == 0);
}

int fm_posix_futimens(int fd, const struct timespec times[2]) {
  const FILETIME accessed = FileTimeOf(times[0]);
  const FILETIME written = FileTimeOf(times[1]);
  return SetFileTime(HandleOf(fd), nullptr, &accessed, &written) ? 0 : FailLast();
}

int fm_posix_kill(pid_t pid, int signal) {
  if (signal != 0) {
    errno = EINVAL;
    return -1;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    if (GetLastError() == ERROR_ACCESS_DENIED) {
      errno = EPERM;
    } else {
      errno = ESRCH;
    }
    return -1;
  }
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  if (running) return 0;
  errno = ESRCH;
  return -1;
}

fm_posix_dir* fm_posix_opendir(const char* path) {
  auto* dir = new fm_posix_dir;
  dir->path = path[0] == '\0' ? "." : path;
  const std::wstring pattern = fm::WideFromUtf8(dir->path + "\\*");
  dir->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &dir->data, FindExSearchNameMatch, nullptr, 0);
  if (dir->find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file where the folder should be is ENOTDIR, as opendir() says it,
    // not a folder that is missing.
    const DWORD attributes = GetFileAttributesW(fm::WideFromUtf8(dir->path).c_str());
    delete dir;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = ENOTDIR;
    } else {
      Fail(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
    }
    return nullptr;
  }
  dir->haveEntry = true;
  return dir;
}

fm_posix_dir* fm_posix_fdopendir(int fd) {
  const std::string path = PathOf(fd);
  if (path.empty()) {
    errno = EBADF;
    return nullptr;
  }
  fm_posix_dir* dir = fm_posix_opendir(path.c_str());
  if (dir != nullptr) dir->fd = fd;
  return dir;
}

fm_posix_dirent* fm_posix_readdir(fm_posix_dir* dir) {
  if (!dir->haveEntry) return nullptr;
  const std::string name = fm::Utf8FromWide(dir->data.cFileName);
  std::strncpy(dir->entry.d_name, name.c_str(), sizeof dir->entry.d_name - 1);
  dir->entry.d_name[sizeof dir->entry.d_name - 1] = '\0';
  dir->haveEntry = FindNextFileW(dir->find, &dir->data) != 0;
  return &dir->entry;
}

int fm_posix_closedir(fm_posix_dir* dir) {
  if (dir == nullptr) return 0;
  FindClose(dir->find);
  if (dir->fd >= 0) _close(dir->fd);
  delete dir;
  return 0;
}

int fm_posix_dirfd(fm_posix_dir* dir) {
  if (dir->fd < 0) dir->fd = fm_posix_open(dir->path.c_str(), O_RDONLY | O_DIRECTORY);
  return dir->fd;
}

char* fm_posix_mkdtemp(char* pattern) {
  const std::size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t state = GetTickCount64() ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      pattern[i] = kLetters[(state >> 33) % 36];
    }
    if (fm_posix_mkdir(pattern, 0700) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
