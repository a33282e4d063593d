#include "platform/posix/linux_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include "base/cp437.h"
#include "platform/posix/lines.h"
#include "platform/sysop_keys.h"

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

void InstallSignals() {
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

// True when a stop signal arrived since the last call.
bool DrainWakePipe() {
  bool woke = false;
  char buffer[64];
  while (wakeReadFd >= 0 && read(wakeReadFd, buffer, sizeof buffer) > 0) woke = true;
  return woke;
}

long MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000L + ts.tv_nsec / 1000000L;
}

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

// Text for the log: CP437 turned into UTF-8, BEL and TAB kept, other control
// bytes shown as their glyphs so that nothing in a line can steer a terminal.
std::string LogText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == 7 || byte == 9 || (byte >= 0x20 && byte < 0x7F))
      out += c;
    else
      AppendUtf8(out, kCp437Unicode[byte]);
  }
  out += '\n';
  return out;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The ANSI colour number of each PC colour 0-7.
constexpr short kAnsiColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr char kTooSmall[] = "Terminal too small: FlintMARLIN needs 80 by 25";

LinuxPlatform* exitPlatform = nullptr;

extern "C" void RestoreTerminalAtExit() {
  if (exitPlatform) exitPlatform->CloseSysopTerminal();
}

}  // namespace

struct LinuxPlatform::Terminal {
  SCREEN* screen = nullptr;
  // How colours are shown: 16 foreground colours, 8 with bold for the
  // bright ones, or none (bold and reverse only).
  enum class Colours { Sixteen, Eight, None } colours = Colours::None;
  bool pairZeroUsed = false;  // too few pairs: pair 0 stands for light grey on black
  ScreenCells shown{};        // what the terminal shows of the model
  bool shownValid = false;
  bool tooSmall = false;
  bool fullRepaint = true;
  bool inputAlive = true;
  int emptyWakes = 0;
  std::uint64_t drawnChanges = ~0ULL;
  int bells = 0;
  int cursorVisible = -1;

  short Pair(int fg, int bg) const {
    int index = (colours == Colours::Sixteen ? fg : (fg & 7)) * 8 + bg;
    if (pairZeroUsed) return static_cast<short>(index ^ (7 * 8));
    return static_cast<short>(index + 1);
  }

  void InitColours() {
    colours = Colours::None;
    if (!has_colors() || start_color() == ERR) return;
    int fgCount = 0;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colours = Colours::Sixteen;
      fgCount = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours = Colours::Eight;
      fgCount = 8;
    } else {
      return;
    }
    pairZeroUsed = COLOR_PAIRS <= fgCount * 8;
    if (pairZeroUsed) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int fg = 0; fg < fgCount; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        short pair = Pair(fg, bg);
        if (pair == 0) continue;
        short cursesFg = static_cast<short>(kAnsiColour[fg & 7] + ((fg & 8) ? 8 : 0));
        init_pair(pair, cursesFg, kAnsiColour[bg]);
      }
    }
  }

  void Draw(int column, int row, Cell cell) {
    int fg = cell.attr & 0x0F;
    int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (cell.attr & 0x80) attrs |= A_BLINK;
    switch (colours) {
      case Colours::Sixteen:
        pair = Pair(fg, bg);
        break;
      case Colours::Eight:
        pair = Pair(fg, bg);
        if (fg & 8) attrs |= A_BOLD;
        break;
      case Colours::None:
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        break;
    }
    wchar_t text[2] = {static_cast<wchar_t>(kCp437Unicode[cell.character]), 0};
    cchar_t wide{};
    setcchar(&wide, text, attrs, pair, nullptr);
    mvadd_wchnstr(row - 1, column - 1, &wide, 1);
  }
};

LinuxPlatform::LinuxPlatform() {
  // Before the wake pipe: its descriptors are the door's, never a caller's.
  NoteInheritedDescriptors();
  InstallSignals();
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

void UseDefaultStopSignals() {
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &deflt, nullptr);
}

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

// ---- the sysop's keyboard ----

int LinuxPlatform::ReadTerminalKeys() {
  if (!terminal_ || !terminal_->inputAlive) return 0;
  std::vector<SysopKeyEvent> events;
  int read = 0;
  for (;;) {
    wint_t key = 0;
    int kind = wget_wch(stdscr, &key);
    if (kind == ERR) break;
    ++read;
    if (kind == KEY_CODE_YES) {
      if (key == KEY_RESIZE) {
        terminal_->fullRepaint = true;
        continue;
      }
      events.push_back(SysopKeyEvent{true, static_cast<std::uint32_t>(key)});
    } else {
      events.push_back(SysopKeyEvent{false, static_cast<std::uint32_t>(key)});
    }
  }
  if (!events.empty()) DecodeSysopKeys(events, keys_);
  if (terminal_->fullRepaint) Render();
  return read;
}

bool LinuxPlatform::KeyPressed() {
  if (keys_.empty()) ReadTerminalKeys();
  return !keys_.empty();
}

std::uint8_t LinuxPlatform::ReadKey() {
  if (keys_.empty()) ReadTerminalKeys();
  if (keys_.empty()) return 0;
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

// ---- the sysop's screen ----

void LinuxPlatform::Flush() {
  RunFlushHook();
  Render();
  link_.Flush();
}

void LinuxPlatform::Render() {
  if (!terminal_) return;
  Terminal& t = *terminal_;
  const Console& console = console_;
  // Each BEL written since the last look beeps; a burst is cut short.
  int beeps = console.bellCount - t.bells;
  if (beeps < 0 || beeps > 3) beeps = beeps < 0 ? 0 : 3;
  bool bell = console.bellCount != t.bells;
  if (!t.fullRepaint && t.drawnChanges == console.changes && !bell) return;
  t.bells = console.bellCount;
  auto ring = [&] {
    for (int i = 0; i < beeps; ++i) beep();
  };

  if (LINES < kScreenRows || COLS < kScreenColumns) {
    if (!t.tooSmall || t.fullRepaint) {
      erase();
      attrset(A_NORMAL);
      mvaddnstr(0, 0, kTooSmall, COLS > 0 ? COLS : 0);
      if (LINES > 1) {
        char size[64];
        std::snprintf(size, sizeof size, "This one is %d by %d.", COLS, LINES);
        mvaddnstr(1, 0, size, COLS > 0 ? COLS : 0);
      }
      curs_set(0);
      t.cursorVisible = 0;
    }
    t.tooSmall = true;
    t.shownValid = false;
    t.fullRepaint = false;
    ring();
    refresh();
    return;
  }
  if (t.tooSmall || t.fullRepaint) {
    erase();
    clearok(curscr, TRUE);
    t.tooSmall = false;
    t.shownValid = false;
    t.fullRepaint = false;
  }
  const ScreenCells& cells = console.cells();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      std::size_t index = static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
      if (t.shownValid && t.shown[index] == cells[index]) continue;
      t.Draw(column, row, cells[index]);
      t.shown[index] = cells[index];
    }
  }
  t.shownValid = true;
  t.drawnChanges = console.changes;

  const Window& w = console.window();
  int x = w.left + console.WhereX() - 1;
  int y = w.top + console.WhereY() - 1;
  if (x > kScreenColumns) x = kScreenColumns;
  if (y > kScreenRows) y = kScreenRows;
  move(y - 1, x - 1);
  int visible = console.CursorHidden() ? 0 : 1;
  if (visible != t.cursorVisible) {
    curs_set(visible);
    t.cursorVisible = visible;
  }
  ring();
  refresh();
}

void LinuxPlatform::OpenSysopTerminal() {
  if (terminal_ || callerOnStdio_) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  // Only the character type: number formats stay those of the C locale.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return;  // no description of this terminal: run headless
  set_term(screen);
  const char* cursorAddress = tigetstr(const_cast<char*>("cup"));
  if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
    // A terminal that cannot place its cursor cannot show the console.
    endwin();
    delscreen(screen);
    return;
  }
  auto terminal = std::make_unique<Terminal>();
  terminal->screen = screen;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // Alt+key arrives as ESC and the key; a lone ESC must not wait long.
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  terminal->InitColours();
  terminal_ = std::move(terminal);
  Render();
}

void LinuxPlatform::CloseSysopTerminal() {
  if (!terminal_) return;
  curs_set(1);
  endwin();
  delscreen(terminal_->screen);
  terminal_.reset();
  keys_.clear();
  std::vector<std::string> held;
  held.swap(heldReports_);
  for (const std::string& text : held) WriteAll(STDERR_FILENO, text.data(), text.size());
}

bool LinuxPlatform::HasSysopTerminal() { return terminal_ != nullptr; }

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
  std::string text = LogText(line);
  text.erase(std::remove(text.begin(), text.end(), '\a'), text.end());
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
  std::string text = LogText(line);
  text.pop_back();
  text.erase(std::remove(text.begin(), text.end(), '\a'), text.end());
  ::openlog("flintmarlin", LOG_PID | LOG_NDELAY, LOG_USER);
  ::syslog(LOG_ERR, "%s", text.c_str());
  ::closelog();
}

void LinuxPlatform::ExpectCallerLine(const CallerLineSpec& spec) {
  callerFds_ = CallerFds(spec, -1);
}

void LinuxPlatform::RunCommandInterpreter(std::string_view notice) {
  if (!terminal_) return;
  Flush();
  const char* program = std::getenv("COMSPEC");
  if (!program || !*program) program = std::getenv("SHELL");
  if (!program || !*program) program = "/bin/sh";

  def_prog_mode();
  endwin();
  std::fflush(stdout);
  std::fflush(stderr);
  if (!notice.empty()) {
    std::string text = Cp437TextToUtf8(notice);
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
  }

  // Ctrl-C and Ctrl-\ typed in the shell are the shell's, not the door's.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  int lineFd = link_.line() ? link_.line()->PollFd() : -1;
  pid_t child = fork();
  if (child == 0) {
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaction(sig, &deflt, nullptr);
    if (lineFd > 2) close(lineFd);  // the caller's line is not the shell's
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execvp(program, argv);
    const char message[] = "The command interpreter could not be started.\n";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);

  // A shell with job control may leave its own process group in front;
  // take the terminal back before touching its modes.
  if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }

  reset_prog_mode();
  terminal_->fullRepaint = true;
  terminal_->cursorVisible = -1;
  terminal_->inputAlive = true;
  terminal_->emptyWakes = 0;
  Render();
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
