#include "platform/posix/linux_platform.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "base/cp437.h"
#include "base/log_line.h"
#include "platform/posix/lines.h"
#include "platform/posix/linux_terminal.h"
#include "platform/posix/posix_basics.h"

namespace fm {

namespace {

bool LocalTime(struct tm& out, long& nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  nanoseconds = ts.tv_nsec;
  // The clock is read several times at every key: the local time of the
  // same second is worked out once.
  static time_t lastSeconds = -1;
  static struct tm lastLocal {};
  if (seconds != lastSeconds) {
    if (localtime_r(&seconds, &lastLocal) == nullptr) {
      lastSeconds = -1;
      return false;
    }
    lastSeconds = seconds;
  }
  out = lastLocal;
  return true;
}

// Two descriptors that name the same file, device or terminal.
bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev) return true;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool LineUsesStdio(const CallerLineSpec& spec, const Line& line) {
  if (spec.kind == CallerLineSpec::Kind::Stdio) return true;
  if (spec.kind == CallerLineSpec::Kind::Descriptor && spec.descriptor >= 0 && spec.descriptor <= 2)
    return true;
  int fd = line.PollFd();
  return fd >= 0 && (SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO));
}

// The descriptors the caller is on: standard input and output for STDIO,
// FD:n's own, or the one the line opened.
std::array<int, 2> CallerFds(const CallerLineSpec& spec, int openedFd) {
  if (spec.kind == CallerLineSpec::Kind::Stdio) return {STDIN_FILENO, STDOUT_FILENO};
  if (spec.kind == CallerLineSpec::Kind::Descriptor) return {spec.descriptor, -1};
  return {openedFd, -1};
}

LinuxPlatform* exitPlatform = nullptr;

extern "C" void RestoreTerminalAtExit() {
  if (exitPlatform) exitPlatform->CloseSysopTerminal();
}

}  // namespace

LinuxPlatform::LinuxPlatform() {
  // Before the wake pipe: its descriptors are the door's, never a caller's.
  NoteInheritedDescriptors();
  InstallStopSignals();
  if (!exitPlatform) {
    exitPlatform = this;
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit(RestoreTerminalAtExit);
    }
  }
}

LinuxPlatform::~LinuxPlatform() {
  CloseSysopTerminal();
  CloseCallerLine();
  if (exitPlatform == this) exitPlatform = nullptr;
}

std::unique_ptr<Platform> MakeLinuxPlatform() { return std::make_unique<LinuxPlatform>(); }

// ---- clock ----

TimeOfDay LinuxPlatform::Now() {
  struct tm local {};
  long nanoseconds = 0;
  if (!LocalTime(local, nanoseconds)) return TimeOfDay{};
  return TimeOfDayFrom(local, nanoseconds);
}

CalendarDate LinuxPlatform::Today() {
  struct tm local {};
  long nanoseconds = 0;
  if (!LocalTime(local, nanoseconds)) return CalendarDate{};
  return CalendarDateFrom(local);
}

long long LinuxPlatform::SteadyMilliseconds() { return MonotonicMilliseconds(); }

std::uint32_t LinuxPlatform::RandomSeed() {
  std::uint32_t seed = 0;
  // Four bytes never block once the system's pool is ready; a signal may
  // cut the call short.
  for (;;) {
    const ssize_t got = ::getrandom(&seed, sizeof seed, 0);
    if (got == static_cast<ssize_t>(sizeof seed)) return seed;
    if (got < 0 && errno != EINTR) break;
  }
  // No random source (a kernel before 3.17): the clock and the process,
  // so that two nodes still differ.
  return static_cast<std::uint32_t>(MonotonicMilliseconds()) ^ (static_cast<std::uint32_t>(::getpid()) << 16);
}

void LinuxPlatform::WriteToStandardError(const std::string& text) {
  // The caller's own line: the line is for the sysop, who reads the log.
  // Only a descriptor the caller is on counts; under FD:0 standard output
  // and error may well be the BBS's log.
  for (int fd : callerFds_)
    if (fd >= 0 && SameFile(STDERR_FILENO, fd)) return;
  if (terminal_ && (SameFile(STDERR_FILENO, STDOUT_FILENO) || SameFile(STDERR_FILENO, STDIN_FILENO))) {
    // Standard error is the very terminal curses draws on: writing there now
    // would scribble over the screen. It goes out when the terminal is
    // given back.
    heldReports_.push_back(text);
    return;
  }
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

void LinuxPlatform::ReportLine(std::string_view text) {
  WriteToStandardError(LogText(text));
  if (!terminal_) return;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  for (char c : text) console_.Write(static_cast<std::uint8_t>(c));
  console_.Write(13);
  console_.Write(10);
  Render();
}

bool LinuxPlatform::AppendToLog(std::string_view line) {
  const std::string text = LogFileText(line);
  // Non-blocking, and only a regular file: a FIFO or device under the log's
  // name must not hold up the door on its way out.
  const int fd = ::open(std::string(kLogFileName).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // One write with O_APPEND: lines of nodes writing at once do not mix.
  const bool written = WriteAll(fd, text.data(), text.size());
  return ::close(fd) == 0 && written;
}

void LinuxPlatform::AppendToSystemLog(std::string_view line) {
  std::string text = LogFileText(line);
  text.pop_back();
  ::openlog("flintmarlin", LOG_PID | LOG_NDELAY, LOG_USER);
  ::syslog(LOG_ERR, "%s", text.c_str());
  ::closelog();
}

void LinuxPlatform::ExpectCallerLine(const CallerLineSpec& spec) {
  callerFds_ = CallerFds(spec, -1);
}

// ---- the caller's line ----

bool LinuxPlatform::OpenCallerLine(const CallerLineSpec& spec, std::string& error) {
  CloseCallerLine();
  hungUpLine_ = nullptr;
  error.clear();
  if (spec.kind == CallerLineSpec::Kind::None) return true;
  std::unique_ptr<Line> line = OpenLine(spec, error);
  if (!line) {
    if (error.empty()) error = "caller line not available";
    return false;
  }
  line_ = std::move(line);
  link_.Attach(line_.get());
  callerOnStdio_ = LineUsesStdio(spec, *line_);
  callerFds_ = CallerFds(spec, line_->PollFd());
  if (callerOnStdio_) CloseSysopTerminal();  // standard input and output are the caller's
  return true;
}

void LinuxPlatform::CloseCallerLine() {
  if (!line_) return;
  link_.Flush();
  link_.Attach(nullptr);
  line_.reset();
  hungUpLine_ = nullptr;
}

}  // namespace fm
