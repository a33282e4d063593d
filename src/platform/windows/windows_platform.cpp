#include "platform/windows/windows_platform.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "base/cp437.h"
#include "base/log_line.h"
#include "base/windows/win32_text.h"

namespace fm {

namespace {

// Set by the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down.
HANDLE stopEvent = nullptr;
volatile LONG stopRequested = 0;

BOOL WINAPI OnConsoleControl(DWORD) {
  InterlockedExchange(&stopRequested, 1);
  if (stopEvent != nullptr) SetEvent(stopEvent);
  // The door ends the call itself; a close gives it a few seconds.
  return TRUE;
}

long long MonotonicMilliseconds() { return static_cast<long long>(GetTickCount64()); }

bool LocalTime(std::tm& out, long& nanoseconds) {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const std::uint64_t unixTicks = ticks - 116444736000000000ULL;
  const std::time_t seconds = static_cast<std::time_t>(unixTicks / 10000000ULL);
  nanoseconds = static_cast<long>((unixTicks % 10000000ULL) * 100);
  return localtime_s(&out, &seconds) == 0;
}

// One line of standard error or the log as Windows ends its lines.
std::string WithCrLf(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  line += "\r\n";
  return line;
}

// The console's colours are the PC's with red and blue swapped.
WORD ConsoleAttribute(std::uint8_t attr) {
  auto swap = [](unsigned nibble) { return ((nibble & 1) << 2) | (nibble & 2) | ((nibble & 4) >> 2) | (nibble & 8); };
  return static_cast<WORD>(swap(attr & 0x0F) | (swap((attr >> 4) & 0x07) << 4));
}

}  // namespace

struct WindowsPlatform::ConsoleWindow {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD oldInputMode = 0;
  std::uint64_t drawnChanges = ~std::uint64_t{0};
  int bells = 0;
};

WindowsPlatform::WindowsPlatform() {
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

WindowsPlatform::~WindowsPlatform() {
  CloseCallerLine();
  CloseSysopTerminal();
}

std::unique_ptr<Platform> MakeWindowsPlatform() { return std::make_unique<WindowsPlatform>(); }

// ---- clock ----

TimeOfDay WindowsPlatform::Now() {
  std::tm local{};
  long nanoseconds = 0;
  if (!LocalTime(local, nanoseconds)) return TimeOfDay{};
  return TimeOfDayFrom(local, nanoseconds);
}

CalendarDate WindowsPlatform::Today() {
  std::tm local{};
  long nanoseconds = 0;
  if (!LocalTime(local, nanoseconds)) return CalendarDate{};
  return CalendarDateFrom(local);
}

long long WindowsPlatform::SteadyMilliseconds() { return MonotonicMilliseconds(); }

std::uint32_t WindowsPlatform::RandomSeed() {
  std::uint32_t seed = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&seed), sizeof seed, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0)
    return seed;
  return static_cast<std::uint32_t>(MonotonicMilliseconds()) ^ (static_cast<std::uint32_t>(GetCurrentProcessId()) << 16);
}

// ---- waiting ----

bool WindowsPlatform::WaitOnHandles(int timeoutMilliseconds, bool watchLine) {
  HANDLE handles[3];
  DWORD count = 0;
  handles[count++] = stopEvent;
  DWORD lineIndex = MAXDWORD;
  if (watchLine && line_) {
    lineIndex = count;
    handles[count++] = lineReadable_;
  }
  if (console_window_) handles[count++] = console_window_->input;
  const DWORD timeout = timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds);
  const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, timeout);
  return lineIndex != MAXDWORD && woke == WAIT_OBJECT_0 + lineIndex;
}

void WindowsPlatform::Delay(int milliseconds) {
  Flush();
  const long long deadline = MonotonicMilliseconds() + (milliseconds > 0 ? milliseconds : 0);
  bool watchLine = line_ != nullptr;
  for (;;) {
    const long long remaining = deadline - MonotonicMilliseconds();
    if (remaining <= 0 || StopRequested()) break;
    // Console input waits for the pause's end; a key is only known.
    if (console_window_) {
      if (WaitForMultipleObjects(1, &stopEvent, FALSE, static_cast<DWORD>(remaining)) == WAIT_OBJECT_0) break;
      continue;
    }
    if (WaitOnHandles(static_cast<int>(remaining), watchLine)) {
      link_.NoteLineReadable();
      watchLine = false;
    }
  }
  link_.TakeIn();
}

void WindowsPlatform::WaitForInput(int timeoutMilliseconds, WakeFor wake) {
  Flush();
  // Keys the console already holds are read now: its handle is signalled
  // only for what comes after them.
  ReadConsoleKeys();
  if (wake == WakeFor::AnyInput && !keys_.empty()) return;
  const bool watchLine = line_ != nullptr && line_->CarrierDetect();
  if (WaitOnHandles(timeoutMilliseconds, watchLine)) link_.NoteLineReadable();
  ReadConsoleKeys();
  link_.TakeIn();
}

bool WindowsPlatform::StopRequested() { return InterlockedCompareExchange(&stopRequested, 0, 0) != 0; }

// ---- the sysop's keyboard ----

void WindowsPlatform::ReadConsoleKeys() {
  if (!console_window_) return;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(console_window_->input, &waiting) || waiting == 0) return;
    INPUT_RECORD records[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(console_window_->input, records, 32, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        console_window_->drawnChanges = ~std::uint64_t{0};
        continue;
      }
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      const DWORD state = key.dwControlKeyState;
      const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
      const bool control = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
      const bool shift = (state & SHIFT_PRESSED) != 0;
      const std::vector<std::uint8_t> bytes =
          PcKeyBytes(key.uChar.UnicodeChar, key.wVirtualScanCode, key.wVirtualKeyCode, alt, control, shift);
      for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat)
        keys_.insert(keys_.end(), bytes.begin(), bytes.end());
    }
  }
}

bool WindowsPlatform::KeyPressed() {
  if (keys_.empty()) ReadConsoleKeys();
  return !keys_.empty();
}

std::uint8_t WindowsPlatform::ReadKey() {
  if (keys_.empty()) ReadConsoleKeys();
  if (keys_.empty()) return 0;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

// ---- the sysop's screen ----

void WindowsPlatform::Flush() {
  RunFlushHook();
  Render();
  link_.Flush();
}

void WindowsPlatform::Render() {
  if (!console_window_) return;
  ConsoleWindow& w = *console_window_;
  const Console& console = console_;
  if (console.bellCount != w.bells) {
    if (console.bellCount > w.bells) MessageBeep(MB_OK);
    w.bells = console.bellCount;
  }
  if (w.drawnChanges == console.changes) return;
  CHAR_INFO cells[kScreenCells];
  const ScreenCells& model = console.cells();
  for (int i = 0; i < kScreenCells; ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(kCp437Unicode[model[static_cast<std::size_t>(i)].character]);
    cells[i].Attributes = ConsoleAttribute(model[static_cast<std::size_t>(i)].attr);
  }
  SMALL_RECT area{0, 0, kScreenColumns - 1, kScreenRows - 1};
  WriteConsoleOutputW(w.output, cells, COORD{kScreenColumns, kScreenRows}, COORD{0, 0}, &area);
  const Window& window = console.window();
  const int x = std::min(window.left + console.WhereX() - 1, kScreenColumns);
  const int y = std::min(window.top + console.WhereY() - 1, kScreenRows);
  SetConsoleCursorPosition(w.output, COORD{static_cast<SHORT>(x - 1), static_cast<SHORT>(y - 1)});
  CONSOLE_CURSOR_INFO cursor{25, console.CursorHidden() ? FALSE : TRUE};
  SetConsoleCursorInfo(w.output, &cursor);
  w.drawnChanges = console.changes;
}

void WindowsPlatform::OpenSysopTerminal() {
  if (console_window_ || callerOnStdio_) return;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0, outputMode = 0;
  if (!GetConsoleMode(input, &inputMode) || !GetConsoleMode(output, &outputMode)) return;
  auto window = std::make_unique<ConsoleWindow>();
  window->input = input;
  window->output = output;
  window->oldInputMode = inputMode;
  // Keys one at a time, Ctrl+C as a stop request, the window's resizing.
  SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
  SMALL_RECT area{0, 0, kScreenColumns - 1, kScreenRows - 1};
  SetConsoleScreenBufferSize(output, COORD{kScreenColumns, kScreenRows});
  SetConsoleWindowInfo(output, TRUE, &area);
  console_window_ = std::move(window);
  Render();
}

void WindowsPlatform::CloseSysopTerminal() {
  if (!console_window_) return;
  SetConsoleMode(console_window_->input, console_window_->oldInputMode);
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  SetConsoleCursorInfo(console_window_->output, &cursor);
  console_window_.reset();
}

bool WindowsPlatform::HasSysopTerminal() { return console_window_ != nullptr; }

void WindowsPlatform::ReportLine(std::string_view text) {
  if (!callerOnStdio_) {
    const std::string line = WithCrLf(LogText(text));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  if (!console_window_) return;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  for (char c : text) console_.Write(static_cast<std::uint8_t>(c));
  console_.Write(13);
  console_.Write(10);
  Render();
}

bool WindowsPlatform::AppendToLog(std::string_view line) {
  const std::string text = WithCrLf(LogFileText(line));
  // FILE_APPEND_DATA alone: each write goes to the end, so that the lines
  // of nodes writing at once do not mix.
  HANDLE file = CreateFileW(WideFromUtf8(kLogFileName).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = GetFileType(file) == FILE_TYPE_DISK &&
                     WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                     written == text.size();
  return CloseHandle(file) && whole;
}

void WindowsPlatform::AppendToSystemLog(std::string_view line) {
  // The debugger's output: Sysinternals' DebugView shows it.
  const std::string text = "flintmarlin: " + WithCrLf(LogText(line));
  OutputDebugStringW(WideFromUtf8(text).c_str());
}

void WindowsPlatform::ExpectCallerLine(const CallerLineSpec& spec) {
  callerOnStdio_ = spec.kind == CallerLineSpec::Kind::Stdio;
}

void WindowsPlatform::RunCommandInterpreter(std::string_view notice) {
  if (!console_window_) return;
  Flush();
  std::wstring program = L"cmd.exe";
  if (const wchar_t* comspec = _wgetenv(L"COMSPEC"); comspec != nullptr && *comspec != L'\0') program = comspec;
  HANDLE output = console_window_->output;
  const DWORD inputMode = console_window_->oldInputMode;
  SetConsoleMode(console_window_->input, inputMode);
  if (!notice.empty()) {
    const std::wstring wide = WideFromUtf8(Cp437TextToUtf8(notice));
    DWORD written = 0;
    WriteConsoleW(output, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + program + L"\"";
  // The caller's line is not the interpreter's: no handle is inherited.
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ReportLine("The command interpreter could not be started: " + Win32ErrorText(GetLastError()));
  }
  SetConsoleMode(console_window_->input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
  // The interpreter's own Ctrl+C was no request to end the call.
  InterlockedExchange(&stopRequested, 0);
  ResetEvent(stopEvent);
  console_window_->drawnChanges = ~std::uint64_t{0};
  Render();
}

// ---- the caller's line ----

bool WindowsPlatform::OpenCallerLine(const CallerLineSpec& spec, std::string& error) {
  CloseCallerLine();
  error.clear();
  if (spec.kind == CallerLineSpec::Kind::None) return true;
  WindowsLine opened = OpenWindowsLine(spec, error);
  line_ = std::move(opened.line);
  lineReadable_ = opened.readable;
  if (!line_) {
    if (error.empty()) error = "caller line not available";
    return false;
  }
  link_.Attach(line_.get());
  callerOnStdio_ = spec.kind == CallerLineSpec::Kind::Stdio;
  if (callerOnStdio_) CloseSysopTerminal();
  return true;
}

void WindowsPlatform::CloseCallerLine() {
  if (!line_) return;
  link_.Flush();
  link_.Attach(nullptr);
  line_.reset();
  lineReadable_ = nullptr;
}

}  // namespace fm
