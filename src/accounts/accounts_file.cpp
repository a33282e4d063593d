#include "accounts/accounts_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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

// The file's text; false with `error` set when it cannot be read, a
// missing file being empty text.
bool ReadText(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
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

}  // namespace

Loaded ReadAccountsFile(const std::string& directory) {
  const std::string path = PathIn(directory, kAccountsFileName);
  std::string text, error;
  if (!ReadText(path, text, error)) return {{}, error};
  return ParseFile(path, text);
}

std::string ChangeAccounts(const std::string& directory, const std::function<bool(Accounts&, Limits&)>& change) {
  Lock lock(PathIn(directory, kLockFileName));
  if (!lock.held()) return PathIn(directory, kLockFileName) + ": " + std::strerror(errno);
  Loaded loaded = ReadAccountsFile(directory);
  if (!loaded.problem.empty()) return loaded.problem;
  const std::string limitsPath = PathIn(directory, kLimitsFileName);
  std::string limitsText, error;
  Limits limits = ReadText(limitsPath, limitsText, error) ? ParseLimits(limitsText) : Limits{};
  const Limits before = limits;
  const bool accountsChanged = change(loaded.accounts, limits);
  if (accountsChanged) {
    const std::string path = PathIn(directory, kAccountsFileName);
    if (int failed = WritePrivately(path, AccountsText(loaded.accounts)); failed != 0)
      return path + ": " + std::strerror(failed);
  }
  if (limits == before) return "";
  if (int failed = WritePrivately(limitsPath, LimitsText(limits)); failed != 0)
    return limitsPath + ": " + std::strerror(failed);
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
