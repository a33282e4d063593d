// Waiting on Linux: poll() on the wake pipe, the sysop's terminal and the
// caller's line; the stop signals that end a wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/linux_terminal.h"
#include "platform/posix/posix_basics.h"

namespace fm {

namespace {

// Set by the stop signals; the wake pipe gets a byte so that a poll() that
// is about to start, or running, returns at once.
volatile sig_atomic_t stopSignalled = 0;
int wakeReadFd = -1;
int wakeWriteFd = -1;

extern "C" void OnStopSignal(int) {
  int savedErrno = errno;
  stopSignalled = 1;
  if (wakeWriteFd >= 0) {
    [[maybe_unused]] ssize_t ignored = write(wakeWriteFd, "s", 1);
  }
  errno = savedErrno;
}

// True when a stop signal arrived since the last call.
bool DrainWakePipe() {
  bool woke = false;
  char buffer[64];
  while (wakeReadFd >= 0 && read(wakeReadFd, buffer, sizeof buffer) > 0) woke = true;
  return woke;
}

}  // namespace

void InstallStopSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeReadFd = fds[0];
    wakeWriteFd = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void UseDefaultStopSignals() {
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &deflt, nullptr);
}

// ---- waiting ----

void LinuxPlatform::Delay(int milliseconds) {
  Flush();
  long deadline = MonotonicMilliseconds() + (milliseconds > 0 ? milliseconds : 0);
  // The caller's line is watched too, until something arrives on it: what
  // arrives waits for the pause's end, but is known to be there.
  Line* line = link_.line();
  bool watchLine = line && line->PollFd() >= 0 && line != hungUpLine_;
  for (;;) {
    long remaining = deadline - MonotonicMilliseconds();
    if (remaining <= 0) break;
    pollfd fds[2];
    nfds_t count = 0;
    if (wakeReadFd >= 0) fds[count++] = pollfd{wakeReadFd, POLLIN, 0};
    const nfds_t lineIndex = count;
    if (watchLine) fds[count++] = pollfd{line->PollFd(), POLLIN, 0};
    const int n = poll(fds, count, static_cast<int>(remaining));
    if (n > 0 && watchLine && fds[lineIndex].revents != 0) {
      link_.NoteLineReadable();
      watchLine = false;
    }
    if ((n < 0 || (wakeReadFd >= 0 && fds[0].revents != 0)) && DrainWakePipe()) break;  // a stop arrived during the pause
  }
  link_.TakeIn();
}

void LinuxPlatform::WaitForInput(int timeoutMilliseconds, WakeFor wake) {
  Flush();
  // Keys the terminal holds are read now, and are new when they came since
  // the last read; poll() wakes only for what comes after them.
  const bool readNewKeys = ReadTerminalKeys() > 0;
  if (readNewKeys || (wake == WakeFor::AnyInput && !keys_.empty())) {
    link_.TakeIn();
    return;
  }
  pollfd fds[3];
  int count = 0;
  int terminalIndex = -1;
  if (wakeReadFd >= 0) fds[count++] = pollfd{wakeReadFd, POLLIN, 0};
  if (terminal_ && terminal_->inputAlive) {
    terminalIndex = count;
    fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
  }
  // A line whose caller has gone stays readable (end of file) or hung up
  // for ever; watching it would turn every wait into a spin.
  Line* line = link_.line();
  if (line != hungUpLine_) hungUpLine_ = nullptr;
  int lineIndex = -1;
  if (line && line->PollFd() >= 0 && line != hungUpLine_ && line->CarrierDetect()) {
    lineIndex = count;
    fds[count++] = pollfd{line->PollFd(), POLLIN, 0};
  }
  int timeout = timeoutMilliseconds < 0 ? -1 : timeoutMilliseconds;
  int n = poll(fds, static_cast<nfds_t>(count), timeout);
  // Also after EINTR: the stop signal that interrupted poll() left its byte.
  if (n < 0 || (wakeReadFd >= 0 && fds[0].revents != 0)) DrainWakePipe();
  if (n > 0 && lineIndex >= 0) {
    short revents = fds[lineIndex].revents;
    if (revents != 0) link_.NoteLineReadable();
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN)) hungUpLine_ = line;
  }
  if (n > 0) {
    if (terminalIndex >= 0) {
      short revents = fds[terminalIndex].revents;
      if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        terminal_->inputAlive = false;  // the sysop's terminal is gone
      } else if (revents & POLLIN) {
        // Readable again and again with nothing in it: the terminal has
        // reached its end; stop watching it rather than spin.
        if (ReadTerminalKeys() == 0) {
          if (++terminal_->emptyWakes > 100) terminal_->inputAlive = false;
        } else {
          terminal_->emptyWakes = 0;
        }
      }
    }
  }
  link_.TakeIn();
}

bool LinuxPlatform::StopRequested() { return stopSignalled != 0; }

}  // namespace fm
