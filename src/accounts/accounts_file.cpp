#include "accounts/accounts_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "storage/atomic_file.h"
#include "storage/owner.h"

namespace fm::accounts {

namespace {

std::string PathIn(const std::string& directory, std::string_view name) {
  return (directory.empty() ? std::string(".") : directory) + "/" + std::string(name);
}

// The accounts file is at most this big: a file grown past it is damaged,
// and reading stops there rather than taking all memory.
constexpr std::size_t kLargestFile = 64 * 1024 * 1024;

// Which file a path names just now. Both files are only ever replaced
// whole (a new inode, a new change time), so a file of the same identity
// holds the same text; a missing file has an identity of its own.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  off_t size = -1;
  std::int64_t changed = 0;  // nanoseconds
  std::int64_t modified = 0;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& st) {
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {st.st_dev, st.st_ino, st.st_size, ns(st.st_ctim), ns(st.st_mtim)};
}

// Nothing when the path cannot be looked at.
std::optional<Identity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return IdentityOf(st);
  if (errno == ENOENT) return Identity{};
  return std::nullopt;
}

// The file's text and its identity; false with `error` set when it cannot
// be read, a missing file being empty text.
bool ReadText(const std::string& path, std::string& text, std::string& error, Identity* identity = nullptr) {
  text.clear();
  if (identity) *identity = Identity{};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (identity && fstat(fd, &st) == 0) *identity = IdentityOf(st);
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLargestFile) {
      error = path + ": larger than an accounts file can be";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

// A new file is made readable by its owner alone before the first
// replacement, which then keeps those permissions: it holds the hashes.
int WritePrivately(const std::string& path, const std::string& text) {
  int fd = OpenCreating(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  return WriteFileAtomicallyKeepingOwner(path, text);
}

class Lock {
 public:
  explicit Lock(const std::string& path) {
    fd_ = OpenCreating(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~Lock() {
    if (fd_ >= 0) close(fd_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

Loaded ParseFile(const std::string& path, const std::string& text) {
  if (text.empty()) return {};
  ReadResult read = ParseAccounts(text);
  if (!read.problem.empty()) return {{}, path + ": " + read.problem};
  return {read.accounts, ""};
}

// The files as this process last read or wrote them, with their
// identities: a login looks at the files' identities and reads them again
// only when they were replaced, so a large accounts file costs its reading
// once, not at every login. Held while used.
struct Kept {
  std::mutex mutex;
  std::string accountsPath;
  std::optional<Identity> accountsIdentity;
  Loaded accounts;
  std::string limitsPath;
  std::optional<Identity> limitsIdentity;
  Limits limits;
};
Kept& TheKept() {
  static Kept kept;
  return kept;
}

// The accounts of `path` (kept.mutex held); a problem when they cannot be
// read.
Loaded& KeptAccounts(Kept& kept, const std::string& path) {
  const std::optional<Identity> now = IdentityOf(path);
  if (kept.accountsPath == path && now && kept.accountsIdentity == now) return kept.accounts;
  kept.accountsPath = path;
  kept.accountsIdentity.reset();
  std::string text, error;
  Identity read;
  if (!ReadText(path, text, error, &read)) {
    kept.accounts = {{}, error};
    return kept.accounts;
  }
  kept.accounts = ParseFile(path, text);
  kept.accountsIdentity = read;
  return kept.accounts;
}

// The limits of `path` (kept.mutex held); damaged or unreadable ones are
// forgotten.
Limits& KeptLimits(Kept& kept, const std::string& path) {
  const std::optional<Identity> now = IdentityOf(path);
  if (kept.limitsPath == path && now && kept.limitsIdentity == now) return kept.limits;
  kept.limitsPath = path;
  std::string text, error;
  Identity read;
  const bool readable = ReadText(path, text, error, &read);
  kept.limits = readable ? ParseLimits(text) : Limits{};
  kept.limitsIdentity.reset();
  if (readable) kept.limitsIdentity = read;
  return kept.limits;
}

}  // namespace

Loaded ReadAccountsFile(const std::string& directory) {
  Kept& kept = TheKept();
  std::lock_guard<std::mutex> hold(kept.mutex);
  return KeptAccounts(kept, PathIn(directory, kAccountsFileName));
}

Limits ReadLimitsFile(const std::string& directory) {
  Kept& kept = TheKept();
  std::lock_guard<std::mutex> hold(kept.mutex);
  return KeptLimits(kept, PathIn(directory, kLimitsFileName));
}

std::string ChangeAccounts(const std::string& directory, const std::function<bool(Accounts&, Limits&)>& change) {
  Lock lock(PathIn(directory, kLockFileName));
  if (!lock.held()) return PathIn(directory, kLockFileName) + ": " + std::strerror(errno);
  Kept& kept = TheKept();
  std::lock_guard<std::mutex> hold(kept.mutex);
  const std::string path = PathIn(directory, kAccountsFileName);
  Loaded& loaded = KeptAccounts(kept, path);
  if (!loaded.problem.empty()) return loaded.problem;
  const std::string limitsPath = PathIn(directory, kLimitsFileName);
  Limits limits = KeptLimits(kept, limitsPath);
  // `change` works on the kept accounts themselves (a copy of a large file
  // would cost what reading it again does): when it gives false it has
  // left them as they were.
  const bool accountsChanged = change(loaded.accounts, limits);
  if (accountsChanged) {
    kept.accountsIdentity.reset();
    if (int failed = WritePrivately(path, AccountsText(loaded.accounts)); failed != 0)
      return path + ": " + std::strerror(failed);
    kept.accountsIdentity = IdentityOf(path);
  }
  if (limits == kept.limits) return "";
  kept.limitsIdentity.reset();
  kept.limits = limits;
  if (int failed = WritePrivately(limitsPath, LimitsText(limits)); failed != 0)
    return limitsPath + ": " + std::strerror(failed);
  kept.limitsIdentity = IdentityOf(limitsPath);
  return "";
}

LoadedBoards ReadBoardsFile(const std::string& directory) {
  const std::string path = PathIn(directory, kBoardsFileName);
  std::string text, error;
  if (!ReadText(path, text, error)) return {{}, error};
  if (text.empty()) return {};
  BoardsRead read = ParseBoards(text);
  if (!read.problem.empty()) return {{}, path + ": " + read.problem};
  return {read.boards, ""};
}

std::string ChangeBoards(const std::string& directory, const std::function<bool(Boards&)>& change) {
  Lock lock(PathIn(directory, kBoardsLockFileName));
  if (!lock.held()) return PathIn(directory, kBoardsLockFileName) + ": " + std::strerror(errno);
  LoadedBoards loaded = ReadBoardsFile(directory);
  if (!loaded.problem.empty()) return loaded.problem;
  if (!change(loaded.boards)) return "";
  const std::string path = PathIn(directory, kBoardsFileName);
  if (int failed = WritePrivately(path, BoardsText(loaded.boards)); failed != 0)
    return path + ": " + std::strerror(failed);
  return "";
}

HashTurn::HashTurn(const std::string& directory) {
  // A turn that is free now, else a wait for one: the threads of one
  // process and other processes alike each hold a turn of their own.
  const auto open = [&](int turn) {
    return OpenCreating(PathIn(directory, "web-hash-" + std::to_string(turn) + ".lock"), O_RDWR | O_CREAT | O_CLOEXEC,
                        0600);
  };
  for (int turn = 0; turn < kHashesAtOnce; ++turn) {
    const int fd = open(turn);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    close(fd);
  }
  static std::atomic<unsigned> next{0};
  fd_ = open(static_cast<int>((static_cast<unsigned>(getpid()) + next++) % kHashesAtOnce));
  if (fd_ < 0) return;  // hashing goes on without a turn rather than not at all
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

HashTurn::~HashTurn() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace fm::accounts
