// The platform on Windows: the console model drawn in the console window
// (or nowhere, headless), the sysop's keys from its input, the system
// clocks, waits on the console, the caller's line and a stop event at once
// (WaitForMultipleObjects), the console's close and Ctrl+C as requests to
// stop, the caller's line (windows_lines.h) and cmd.exe for the shell key.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/windows_lines.h"

namespace fm {

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform();
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  TimeOfDay Now() override;
  CalendarDate Today() override;
  long long SteadyMilliseconds() override;
  std::uint32_t RandomSeed() override;
  void Flush() override;
  void Delay(int milliseconds) override;
  void WaitForInput(int timeoutMilliseconds, WakeFor wake = WakeFor::AnyInput) override;
  bool StopRequested() override;
  void ReportLine(std::string_view text) override;
  bool AppendToLog(std::string_view line) override;
  void AppendToSystemLog(std::string_view line) override;
  void ExpectCallerLine(const CallerLineSpec& spec) override;
  bool OpenCallerLine(const CallerLineSpec& spec, std::string& error) override;
  void CloseCallerLine() override;
  void OpenSysopTerminal() override;
  void CloseSysopTerminal() override;
  bool HasSysopTerminal() override;
  void RunCommandInterpreter(std::string_view notice = {}) override;

 private:
  struct ConsoleWindow;

  // Waits until the console, the line or the stop event is signalled, or
  // the timeout (-1: none) passes; true when the line was signalled.
  bool WaitOnHandles(int timeoutMilliseconds, bool watchLine);
  void ReadConsoleKeys();
  void Render();

  std::unique_ptr<ConsoleWindow> console_window_;
  std::unique_ptr<Line> line_;
  void* lineReadable_ = nullptr;
  bool callerOnStdio_ = false;
  std::deque<std::uint8_t> keys_;
};

std::unique_ptr<Platform> MakeWindowsPlatform();

// The bytes of the PC keyboard (a character, or 0 and a scan code) for a
// key pressed in the console; none for a key the PC has no code for. In
// place of sysop_keys.cpp, whose terminal keys curses matched.
std::vector<std::uint8_t> PcKeyBytes(char32_t character, unsigned scanCode, unsigned virtualKey, bool alt,
                                     bool control, bool shift);

}  // namespace fm
