#include "storage/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "base/ascii.h"

namespace fm {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` whose name matches `name` whatever the letter
// case; empty when there is none.
std::string FindIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (SameIgnoringAsciiCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

bool DosNameCache::Find(const std::string& written, std::string& resolved) const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (written != written_) return false;
  resolved = resolved_;
  return true;
}

void DosNameCache::Keep(const std::string& written, const std::string& resolved) const {
  std::lock_guard<std::mutex> hold(mutex_);
  written_ = written;
  resolved_ = resolved;
}

std::string ResolveDosPath(std::string_view dosName, const std::string& folder, const DosNameCache* cache) {
  std::string name(dosName);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  const bool absolute = !name.empty() && name[0] == '/';
  const std::string base =
      absolute || folder.empty() || folder == "." ? std::string() : folder.back() == '/' ? folder : folder + "/";
  const std::string written = base + name;
  if (name.empty() || Exists(written)) return written;
  if (std::string kept; cache && cache->Find(written, kept) && Exists(kept)) return kept;
  auto found = [&](const std::string& resolved) {
    if (cache) cache->Keep(written, resolved);
    return resolved;
  };

  // Mostly only the file's own letter case differs: a folder that is there
  // as written is read once for the name.
  const std::size_t slash = written.rfind('/');
  if (slash != std::string::npos && slash + 1 < written.size()) {
    const std::string parent = slash == 0 ? "/" : written.substr(0, slash);
    if (Exists(parent)) {
      const std::string match = FindIgnoringCase(parent, std::string_view(written).substr(slash + 1));
      if (match.empty()) return written;
      return found((slash == 0 ? "/" : parent + "/") + match);
    }
  }

  // Walk the components below the folder, keeping the prefix resolved so
  // far.
  std::string resolved = absolute ? "/" : base;
  std::size_t pos = absolute ? 1 : 0;
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string::npos) end = name.size();
    std::string_view component(name.data() + pos, end - pos);
    if (!component.empty()) {
      std::string candidate = resolved + std::string(component);
      if (!Exists(candidate) && component != "." && component != "..") {
        std::string match = FindIgnoringCase(resolved, component);
        if (match.empty()) return written;
        candidate = resolved + match;
      }
      resolved = candidate;
      if (end < name.size()) resolved += '/';
    }
    pos = end + 1;
  }
  return found(resolved);
}

bool FileExistsOnDisk(const std::string& path) { return Exists(path); }

bool DirectoryExistsOnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ReadTextFile(const std::string& path, std::string& content, bool& opened, std::size_t maxBytes) {
  content.clear();
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  opened = fd >= 0;
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  char buffer[4096];
  int error = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    if (content.size() + static_cast<std::size_t>(n) > maxBytes) {
      error = EFBIG;
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error != 0) content.clear();
  return error;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  return buffer.data();
}

int ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

}  // namespace fm
