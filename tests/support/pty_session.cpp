#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <vterm.h>

#include "base/cp437.h"

extern char** environ;

namespace fm::test {

namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<long>(left) : 0;
}

constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437) { return fm::Cp437TextToUtf8(cp437); }

// ---- ScreenCell ----

int ScreenCell::PcForeground() const {
  int index = fg;
  if (index < 0 || index > 15) return 7;
  int pc = kAnsiToPc[index & 7] | (index & 8);
  if (bold) pc |= 8;
  return pc;
}

int ScreenCell::PcBackground() const {
  int index = bg;
  if (index < 0 || index > 15) return 0;
  return kAnsiToPc[index & 7];
}

// ---- VtermScreen ----

struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VtermScreen* owner = nullptr;

  static int OnBell(void* user) {
    ++static_cast<Impl*>(user)->owner->bells_;
    return 1;
  }
  static int OnProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Impl*>(user)->owner->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static void OnOutput(const char* s, size_t len, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->owner->answer_) self->owner->answer_(std::string_view(s, len));
  }
  VTermScreenCallbacks callbacks{};
};

VtermScreen::VtermScreen(int rows, int columns) : impl_(std::make_unique<Impl>()), rows_(rows), columns_(columns) {
  impl_->owner = this;
  impl_->vt = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->callbacks.bell = &Impl::OnBell;
  impl_->callbacks.settermprop = &Impl::OnProp;
  vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, impl_.get());
  vterm_output_set_callback(impl_->vt, &Impl::OnOutput, impl_.get());
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VtermScreen::~VtermScreen() { vterm_free(impl_->vt); }

void VtermScreen::Feed(std::string_view utf8) {
  if (!utf8.empty()) vterm_input_write(impl_->vt, utf8.data(), utf8.size());
  vterm_screen_flush_damage(impl_->screen);
}

void VtermScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(impl_->vt, rows, columns);
}

ScreenCell VtermScreen::CellAt(int column, int row) const {
  ScreenCell result;
  if (column < 1 || row < 1 || column > columns_ || row > rows_) return result;
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(impl_->screen, pos, &cell)) return result;
  char32_t c = cell.chars[0];
  if (c == 0) c = U' ';
  result.character = c;
  result.text.clear();
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(result.text, cell.chars[i]);
  if (result.text.empty()) result.text = " ";
  result.fgDefault = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
  result.bgDefault = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  result.fg = result.fgDefault ? 7 : (VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1);
  result.bg = result.bgDefault ? 0 : (VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1);
  result.bold = cell.attrs.bold;
  result.blink = cell.attrs.blink;
  result.reverse = cell.attrs.reverse;
  return result;
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += CellAt(column, row).text;
  return text;
}

std::string VtermScreen::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    text += RowText(row);
    text += '\n';
  }
  return text;
}

namespace {

// With `seen`, what a person sees: a blank shows no foreground, a full
// block (not blinking) no background.
std::string PictureOf(const VtermScreen& screen, bool seen) {
  std::ostringstream out;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int column = 1; column <= screen.columns(); ++column) {
      const ScreenCell cell = screen.CellAt(column, row);
      const bool noForeground = seen && cell.character == U' ' && !cell.reverse;
      const bool noBackground = seen && cell.character == U'\u2588' && !cell.reverse && !cell.blink;
      out << cell.text;
      if (noForeground)
        out << "__";
      else
        out << (cell.fgDefault ? 'd' : static_cast<char>('0' + cell.fg)) << (cell.bold ? 'b' : '-');
      if (noBackground)
        out << '_';
      else
        out << (cell.bgDefault ? 'd' : static_cast<char>('0' + cell.bg));
      out << (cell.blink ? 'k' : '-') << (cell.reverse ? 'r' : '-');
    }
    out << '\n';
  }
  const auto [column, row] = screen.Cursor();
  out << "cursor " << column << "," << row << "\n";
  return out.str();
}

}  // namespace

int SeenPcAttr(char32_t character, int attr) {
  if (character == U' ' || character == 0xA0) return attr & 0xF0;
  if (character == U'\u2588' && !(attr & 0x80)) return attr & 0x0F;
  return attr;
}

std::string VtermScreen::Picture() const { return PictureOf(*this, false); }

std::string VtermScreen::SeenPicture() const { return PictureOf(*this, true); }

bool VtermScreen::Contains(std::string_view utf8) const { return Text().find(utf8) != std::string::npos; }

std::pair<int, int> VtermScreen::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return {pos.col + 1, pos.row + 1};
}

// ---- starting children ----

bool HaveFaketime() {
  static const bool have = *FM_FAKETIME_LIBRARY && access(FM_FAKETIME_LIBRARY, R_OK) == 0;
  return have;
}

std::vector<std::string> ChildArguments(const SessionOptions& options) {
  std::vector<std::string> argv;
  argv.push_back(options.program);
  for (const auto& a : options.args) argv.push_back(a);
  return argv;
}

std::vector<std::string> ChildEnvironment(const SessionOptions& options, bool onTerminal) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  auto set = [&](const std::string& name, const std::string& value) {
    for (auto& v : vars)
      if (v.first == name) {
        v.second = value;
        return;
      }
    vars.emplace_back(name, value);
  };
  auto unset = [&](const std::string& name) {
    std::erase_if(vars, [&](const auto& v) { return v.first == name; });
  };
  // curses takes LINES and COLUMNS over the terminal's own size.
  unset("LINES");
  unset("COLUMNS");
  unset("LC_ALL");
  set("LANG", "C.UTF-8");
  set("TERM", onTerminal ? options.term : "dumb");
  if (!options.faketime.empty()) {
    // The preload library itself rather than the faketime wrapper, whose
    // semaphore races with another wrapper's under parallel load
    // ("sem_open: File exists"). It comes before the sanitizer runtime.
    auto value = [&](const std::string& name) {
      for (auto& v : vars)
        if (v.first == name) return v.second;
      return std::string();
    };
    const std::string preload = value("LD_PRELOAD");
    const std::string asan = value("ASAN_OPTIONS");
    set("LD_PRELOAD", preload.empty() ? FM_FAKETIME_LIBRARY : std::string(FM_FAKETIME_LIBRARY) + ":" + preload);
    set("FAKETIME", options.faketime);
    // The door's durations are on the monotonic clock, which Debian's
    // libfaketime fakes by default on x86-64 but not on arm64.
    set("FAKETIME_DONT_FAKE_MONOTONIC", "0");
    set("ASAN_OPTIONS", asan.empty() ? "verify_asan_link_order=0" : asan + ":verify_asan_link_order=0");
  }
  if (!options.preload.empty()) {
    std::string preload;
    for (const auto& library : options.preload) preload += library + ":";
    for (const auto& v : vars)
      if (v.first == "LD_PRELOAD") preload += v.second;
    if (preload.back() == ':') preload.pop_back();
    set("LD_PRELOAD", preload);
  }
  for (const auto& name : options.unsetEnv) unset(name);
  for (const auto& [name, value] : options.env) set(name, value);
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

// ---- PtySession ----

PtySession::PtySession(const SessionOptions& options) : screen_(options.rows, options.columns) {
  Start(options, nullptr);
}

PtySession::PtySession(const SessionOptions& options, const std::function<int()>& childMain)
    : screen_(options.rows, options.columns) {
  Start(options, &childMain);
}

void PtySession::Start(const SessionOptions& options, const std::function<int()>* childMain) {
  std::vector<std::string> argv = ChildArguments(options);
  std::vector<std::string> env = ChildEnvironment(options, true);
  std::vector<char*> argvp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  std::string cwd = options.workingDirectory;

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return;
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    if (childMain) {
      clearenv();
      for (char* entry : envp)
        if (entry) putenv(entry);
      int code = (*childMain)();
      std::fflush(nullptr);
      _exit(code);
    }
    execvpe(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  master_ = master;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  screen_.SetAnswer([this](std::string_view answer) {
    if (master_ >= 0) WriteAll(master_, answer);
  });
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exitCode_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Send(std::string_view bytes) {
  if (master_ >= 0) WriteAll(master_, bytes);
}

void PtySession::Pump(int milliseconds) {
  if (master_ < 0 || closed_) return;
  int wait = milliseconds;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    int n = poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    char buffer[8192];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      closed_ = true;  // EIO: every descriptor of the terminal is closed
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    wait = 0;  // take what else is there, then return
  }
}

bool PtySession::WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    Pump(0);
    if (condition()) return true;
    long left = MillisecondsLeft(deadline);
    if (left <= 0 || master_ < 0 || closed_) return false;
    Pump(static_cast<int>(std::min(left, 50L)));
  }
}

bool PtySession::WaitForText(std::string_view utf8, int timeoutMilliseconds) {
  std::string wanted(utf8);
  return WaitFor([&] { return screen_.Contains(wanted); }, timeoutMilliseconds);
}

bool PtySession::Reap(bool wait) {
  if (pid_ <= 0 || exitCode_) return exitCode_.has_value();
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exitCode_ = DecodeStatus(status);
    return true;
  }
  return false;
}

std::optional<int> PtySession::WaitForExit(int timeoutMilliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    Pump(0);
    if (Reap(false)) {
      Pump(0);
      return exitCode_;
    }
    long left = MillisecondsLeft(deadline);
    if (left <= 0) return std::nullopt;
    if (closed_ || master_ < 0)
      usleep(2000);
    else
      Pump(static_cast<int>(std::min(left, 20L)));
  }
}

void PtySession::Kill(int signal) {
  if (pid_ > 0 && !exitCode_) kill(pid_, signal);
}


void PtySession::Resize(int rows, int columns) {
  screen_.Resize(rows, columns);
  if (master_ < 0) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

// ---- RunCaptured ----

CapturedRun RunCaptured(const SessionOptions& options, std::string_view input, int timeoutMilliseconds) {
  CapturedRun run;
  std::vector<std::string> argv = ChildArguments(options);
  std::vector<std::string> env = ChildEnvironment(options, false);
  std::vector<char*> argvp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  std::string cwd = options.workingDirectory;

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    setsid();  // no controlling terminal: the program must run headless
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execvpe(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::string pending(input);
  int inFd = in[1];
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  if (pending.empty()) {
    close(inFd);
    inFd = -1;
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    long left = MillisecondsLeft(deadline);
    if (left <= 0) break;
    pollfd fds[3];
    int count = 0;
    int outIndex = -1, errIndex = -1, inIndex = -1;
    if (outOpen) {
      outIndex = count;
      fds[count++] = pollfd{out[0], POLLIN, 0};
    }
    if (errOpen) {
      errIndex = count;
      fds[count++] = pollfd{err[0], POLLIN, 0};
    }
    if (inFd >= 0) {
      inIndex = count;
      fds[count++] = pollfd{inFd, POLLOUT, 0};
    }
    if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    auto drain = [&](int index, int fd, std::string& into, bool& open) {
      if (index < 0 || !fds[index].revents) return;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0)
        into.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        open = false;
    };
    drain(outIndex, out[0], run.out, outOpen);
    drain(errIndex, err[0], run.err, errOpen);
    if (inIndex >= 0 && fds[inIndex].revents) {
      ssize_t n = write(inFd, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) pending.clear();
      if (pending.empty()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  pid_t r = 0;
  for (;;) {
    r = waitpid(pid, &status, WNOHANG);
    if (r == pid || MillisecondsLeft(deadline) <= 0) break;
    usleep(2000);
  }
  if (r == pid) {
    run.exitCode = DecodeStatus(status);
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return run;
}

// ---- TempDir ----

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fm-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(std::string_view name, std::string_view content) const {
  std::filesystem::path file = std::filesystem::path(path_) / std::string(name);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream stream(std::filesystem::path(path_) / std::string(name), std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

}  // namespace fm::test
