// The POSIX file calls that storage (and the layers on it) makes, on
// Windows. The build forces this header into those sources, so that the
// same code runs on both systems:
// - every open shares reading, writing and deletion, so that a node may
//   replace or delete a file that another node holds open, as on POSIX;
// - a whole-file lock (fcntl, flock) is a LockFileEx lock of one byte far
//   beyond any data, held by the open handle and gone with it, so that it
//   marks its holder alive without barring anyone's reads or writes;
// - rename replaces its target in one step (MoveFileExW, write-through),
//   fsync is FlushFileBuffers, and a directory's own fsync is a no-op that
//   reports EINVAL, as on file systems that have none;
// - stat's device and inode are the volume's serial number and the file's
//   index, so that "the same file" means what it does on POSIX.
// Names are UTF-8; '/' and '\' both separate directories.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#ifndef _WIN32
#error "storage/windows/posix_files.h is for the Windows build"
#endif

// Flags that mean nothing here, or that the open below takes as a hint.
#define O_CLOEXEC 0
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_NOFOLLOW 0x10000000
#define O_DIRECTORY 0x20000000
#ifndef ELOOP
#define ELOOP 114
#endif

#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_REMOVEDIR 0x200
#define AT_SYMLINK_FOLLOW 0x400

#define F_SETLK 6
#define F_SETLKW 7
#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

#ifndef S_IFLNK
#define S_IFLNK 0xA000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#endif
// No entry in a Windows folder is a socket.
#ifndef S_ISSOCK
#define S_ISSOCK(m) ((void)(m), false)
#endif

struct flock {
  short l_type;
  short l_whence;
  off_t l_start;
  off_t l_len;
  pid_t l_pid;
};

struct fm_posix_stat {
  std::uint64_t st_dev;
  std::uint64_t st_ino;
  unsigned st_mode;
  unsigned st_nlink;
  unsigned st_uid;
  unsigned st_gid;
  std::int64_t st_size;
  struct timespec st_atim;
  struct timespec st_mtim;
  struct timespec st_ctim;
};

struct fm_posix_dirent {
  char d_name[1024];
};
struct fm_posix_dir;

// The names the sources use, bound to the calls below.
#undef stat
#define stat fm_posix_stat
#undef st_mtime
#define st_mtime st_mtim.tv_sec
#undef fstat
#define fstat fm_posix_fstat
#undef lstat
#define lstat fm_posix_lstat
#undef fstatat
#define fstatat fm_posix_fstatat
// open() and rename() have to be names of their own: the C library's open
// takes any arguments, and rename is std::rename too. A source that calls
// a stream's open or std::filesystem::rename (the tests) defines
// FM_POSIX_FILES_KEEP_CRT_NAMES and gets the C library's.
#ifndef FM_POSIX_FILES_KEEP_CRT_NAMES
#undef open
#define open fm_posix_open
#undef rename
#define rename fm_posix_rename
#endif
#undef openat
#define openat fm_posix_openat
#undef unlink
#define unlink fm_posix_unlink
#undef unlinkat
#define unlinkat fm_posix_unlinkat
#undef link
#define link fm_posix_link
#undef pread
#define pread fm_posix_pread
#undef pwrite
#define pwrite fm_posix_pwrite
#undef fsync
#define fsync fm_posix_fsync
#undef fdatasync
#define fdatasync fm_posix_fsync
#undef ftruncate
#define ftruncate fm_posix_ftruncate
#undef fcntl
#define fcntl fm_posix_fcntl
#undef flock
#define flock(fd, operation) fm_posix_flock(fd, operation)
#undef futimens
#define futimens fm_posix_futimens
#undef kill
#define kill fm_posix_kill
#undef DIR
#define DIR fm_posix_dir
#undef dirent
#define dirent fm_posix_dirent
#undef opendir
#define opendir fm_posix_opendir
#undef fdopendir
#define fdopendir fm_posix_fdopendir
#undef readdir
#define readdir fm_posix_readdir
#undef closedir
#define closedir fm_posix_closedir
#undef dirfd
#define dirfd fm_posix_dirfd
#undef mkdtemp
#define mkdtemp fm_posix_mkdtemp

// POSIX's stat is a struct and a function of one name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
int fm_posix_stat(const char* path, struct fm_posix_stat* st);
#pragma GCC diagnostic pop
int fm_posix_lstat(const char* path, struct fm_posix_stat* st);
int fm_posix_fstat(int fd, struct fm_posix_stat* st);
int fm_posix_fstatat(int dirFd, const char* name, struct fm_posix_stat* st, int flags);
int fm_posix_open(const char* path, int flags, ...);
long long fm_posix_read(int fd, void* buffer, std::size_t size);
long long fm_posix_write(int fd, const void* buffer, std::size_t size);
char* fm_posix_getcwd(char* buffer, std::size_t size);
int fm_posix_openat(int dirFd, const char* name, int flags, ...);
int fm_posix_unlink(const char* path);
int fm_posix_unlinkat(int dirFd, const char* name, int flags);
int fm_posix_rename(const char* from, const char* to);
int fm_posix_mkdir(const char* path, unsigned mode);
int fm_posix_link(const char* existing, const char* name);
long long fm_posix_pread(int fd, void* buffer, std::size_t size, std::int64_t offset);
long long fm_posix_pwrite(int fd, const void* buffer, std::size_t size, std::int64_t offset);
int fm_posix_fsync(int fd);
int fm_posix_ftruncate(int fd, std::int64_t size);
int fm_posix_fcntl(int fd, int command, struct flock* lock);
int fm_posix_flock(int fd, int operation);
int fm_posix_futimens(int fd, const struct timespec times[2]);
int fm_posix_kill(pid_t pid, int signal);
fm_posix_dir* fm_posix_opendir(const char* path);
fm_posix_dir* fm_posix_fdopendir(int fd);
fm_posix_dirent* fm_posix_readdir(fm_posix_dir* dir);
int fm_posix_closedir(fm_posix_dir* dir);
int fm_posix_dirfd(fm_posix_dir* dir);
char* fm_posix_mkdtemp(char* pattern);

// Overloads that the POSIX calls take before the C library's: a member
// named like them (a stream's open or write) stays as it is.
inline long long read(int fd, void* buffer, std::size_t size) { return fm_posix_read(fd, buffer, size); }
inline long long write(int fd, const void* buffer, std::size_t size) { return fm_posix_write(fd, buffer, size); }
inline char* getcwd(char* buffer, std::size_t size) { return fm_posix_getcwd(buffer, size); }
inline int mkdir(const char* path, unsigned mode) { return fm_posix_mkdir(path, mode); }
inline int mkdir(const char* path, int mode) { return fm_posix_mkdir(path, static_cast<unsigned>(mode)); }

// One owner for everything: only the owner's own permissions count.
inline unsigned geteuid() { return 0; }
inline unsigned getegid() { return 0; }
inline int fchown(int, unsigned, unsigned) { return 0; }
inline int fchmod(int, unsigned) { return 0; }

#ifndef FM_POSIX_FILES_KEEP_CRT_NAMES
namespace std {
using ::fm_posix_rename;
}
#endif
