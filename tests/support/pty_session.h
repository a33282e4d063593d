// End-to-end test harness: runs a program on a pseudo-terminal of 80 by 25
// (optionally under faketime so that its pauses pass quickly) and reads
// what it draws through libvterm, as a sysop's terminal would show it.
// Also a bare libvterm screen for feeding CP437 ANSI text, and a runner
// that captures standard output and standard error through pipes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fm::test {

// Keys as xterm sends them (keypad in application mode, as curses sets it).
namespace keys {
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF6 = "\x1b[17~";
inline constexpr std::string_view kF7 = "\x1b[18~";
inline constexpr std::string_view kF9 = "\x1b[20~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kHome = "\x1bOH";
inline constexpr std::string_view kHomeCsi = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1bOF";
inline constexpr std::string_view kUp = "\x1bOA";
inline constexpr std::string_view kDown = "\x1bOB";
inline constexpr std::string_view kRight = "\x1bOC";
inline constexpr std::string_view kLeft = "\x1bOD";
inline constexpr std::string_view kAltD = "\x1b" "d";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
}  // namespace keys

// CP437 text with control bytes kept (ESC sequences stay intact) as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);

struct ScreenCell {
  std::string text;  // the character as UTF-8; " " for an empty cell
  char32_t character = U' ';
  // Palette indexes as the terminal received them (ANSI order: 1 red,
  // 4 blue); the terminal's default colours count as 7 and 0.
  int fg = 7;
  int bg = 0;
  bool fgDefault = true;
  bool bgDefault = true;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  // The PC colour numbers (1 blue, 4 red, 8-15 bright; bold brightens).
  int PcForeground() const;
  int PcBackground() const;
  // The PC colour byte: background << 4 | foreground, bit 7 for blink.
  int PcAttr() const { return (blink ? 0x80 : 0) | (PcBackground() << 4) | PcForeground(); }
};

// Of a PC colour byte, what a person sees on `character`: a blank shows no
// foreground, a full block that does not blink no background.
int SeenPcAttr(char32_t character, int attr);

class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view utf8);
  // CP437 text with ANSI sequences, as a BBS terminal would receive it.
  void FeedCp437(std::string_view cp437) { Feed(Cp437ToUtf8(cp437)); }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Positions count from 1.
  ScreenCell CellAt(int column, int row) const;
  std::string RowText(int row) const;  // every column, UTF-8
  std::string Text() const;            // all rows, '\n' after each
  // Every cell with its colours and attributes, then the cursor: two
  // screens showing the same picture give the same text.
  std::string Picture() const;
  // The same as a person sees it: a blank's foreground and a full block's
  // background (while it does not blink) left out.
  std::string SeenPicture() const;
  bool Contains(std::string_view utf8) const;
  std::pair<int, int> Cursor() const;  // column, row
  bool CursorVisible() const { return cursorVisible_; }
  int bells() const { return bells_; }
  void Resize(int rows, int columns);
  // Where the terminal's answers (to ESC [6n and the like) go.
  void SetAnswer(std::function<void(std::string_view)> answer) { answer_ = std::move(answer); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::function<void(std::string_view)> answer_;
  friend struct Impl;
};

struct SessionOptions {
  std::string program;              // the binary to run (tests pass FM_BINARY)
  std::vector<std::string> args;
  std::string workingDirectory;     // empty: the test's own
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  std::vector<std::string> unsetEnv;
  std::string faketime;             // FAKETIME for libfaketime, such as "+0 x20"; empty: real time
  std::vector<std::string> preload;  // libraries preloaded ahead of libfaketime
  std::string term = "xterm-256color";
  int rows = 25;
  int columns = 80;
};

// Builds the argument vector and the environment of a child as both
// runners start it (libfaketime preloaded when asked).
std::vector<std::string> ChildArguments(const SessionOptions& options);
std::vector<std::string> ChildEnvironment(const SessionOptions& options, bool onTerminal);

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options);
  // Runs `childMain` in a forked child on the terminal instead of a
  // program (options.program and args are not used); its result is the
  // exit code.
  PtySession(const SessionOptions& options, const std::function<int()>& childMain);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void Send(std::string_view bytes);
  // Reads what the program wrote for up to `milliseconds` (0: only what is there).
  void Pump(int milliseconds = 0);
  bool WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds);
  bool WaitForText(std::string_view utf8, int timeoutMilliseconds = 10000);

  std::string ScreenText(int row) const { return screen_.RowText(row); }
  std::string ScreenDump() const { return screen_.Text(); }
  ScreenCell CellAt(int column, int row) const { return screen_.CellAt(column, row); }
  std::pair<int, int> CursorPosition() const { return screen_.Cursor(); }
  VtermScreen& screen() { return screen_; }
  // Everything the program wrote, as bytes.
  const std::string& output() const { return output_; }

  // The exit code (128 + the signal for a killed program); nothing when
  // it still runs after the timeout.
  std::optional<int> WaitForExit(int timeoutMilliseconds = 10000);
  std::optional<int> exitCode() const { return exitCode_; }
  void Kill(int signal = 9);
  void Resize(int rows, int columns);

 private:
  bool Reap(bool wait);
  void Start(const SessionOptions& options, const std::function<int()>* childMain);
  VtermScreen screen_;
  int master_ = -1;
  bool closed_ = false;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  std::string output_;
};

struct CapturedRun {
  std::optional<int> exitCode;  // nothing when killed after the timeout
  std::string out;
  std::string err;
};

// Runs the program with standard input from `input` through a pipe and
// standard output and error captured separately; no terminal anywhere.
CapturedRun RunCaptured(const SessionOptions& options, std::string_view input = {},
                        int timeoutMilliseconds = 10000);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  void Write(std::string_view name, std::string_view content) const;
  std::string Read(std::string_view name) const;

 private:
  std::string path_;
};

bool HaveFaketime();

}  // namespace fm::test
