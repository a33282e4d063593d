// The platform on Linux: the console model drawn on the sysop's terminal
// with ncursesw (or nowhere, headless), the sysop's keys from that
// terminal, the system clocks, poll()-based waits, stop signals, the
// caller's line on the caller link, and the sysop's shell. The sysop's
// terminal is in linux_terminal.cpp, the waits and the stop signals in
// linux_waits.cpp, the shell in linux_shell.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fm {

class LinuxPlatform : public Platform {
 public:
  LinuxPlatform();
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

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
  struct Terminal;

  // Moves what the terminal has into the key queue; gives how many keys
  // curses delivered (decodable or not).
  int ReadTerminalKeys();
  void Render();
  void WriteToStandardError(const std::string& text);

  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<Line> line_;
  Line* hungUpLine_ = nullptr;  // hung up: no longer watched in waits
  bool callerOnStdio_ = false;
  // The caller's descriptors (-1: none), known from start-up on.
  std::array<int, 2> callerFds_ = {-1, -1};
  std::deque<std::uint8_t> keys_;
  // Lines for standard error held back while the sysop's terminal, which
  // standard error also writes to, is drawn by curses.
  std::vector<std::string> heldReports_;
};

std::unique_ptr<Platform> MakeLinuxPlatform();

// For a program with no call to end gracefully (the sysop's tool): SIGINT,
// SIGTERM and SIGHUP end it at once again, as for any shell command.
void UseDefaultStopSignals();

}  // namespace fm
