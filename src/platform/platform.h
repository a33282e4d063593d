// Everything the door takes from the machine, behind one interface: the
// console model and the sysop's terminal that shows it, the sysop's
// keyboard, the clock, blocking waits, the caller's link, requests to stop, the sysop's log and the command interpreter.
// LinuxPlatform is the real side, FakePlatform the side for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/log_line.h"  // kLogFileName
#include "platform/caller_link.h"
#include "platform/console.h"
#include "platform/line.h"

namespace fm {

// What ends a WaitForInput besides a stop and the timeout.
enum class WakeFor {
  // A sysop key or a byte from the caller that may be waiting: a key that
  // waits unread ends the wait at once.
  AnyInput,
  // Only a key or a byte that arrives during the wait; the door's one wait
  // (door/wait.h) looks at what is already there itself.
  NewInput,
};

// The platform is the door's clock too (base/clock.h): Now and Today on
// the wall clock (dates and the log's stamps), SteadyMilliseconds for every
// duration, and Delay.
class Platform : public Clock {
 public:
  virtual ~Platform() = default;

  Console& Screen() { return console_; }
  CallerLink& Link() { return link_; }

  // The sysop's keyboard, and only the sysop's: a character, or 0 followed
  // by the PC scan code of an extended key. ReadKey is called only after
  // KeyPressed said yes.
  virtual bool KeyPressed() = 0;
  virtual std::uint8_t ReadKey() = 0;

  virtual TimeOfDay Now() = 0;
  virtual CalendarDate Today() = 0;
  virtual long long SteadyMilliseconds() = 0;
  // A seed for the call's dice from the system's random source, so that
  // nodes started in the same moment roll different dice.
  virtual std::uint32_t RandomSeed() = 0;

  // Shows pending output on the sysop's terminal and sends what is queued
  // for the caller. Delay and WaitForInput do this first. Each begins with
  // the hook, through which output held back above (the caller's cursor,
  // moved only when something is drawn) is queued before it goes out.
  virtual void Flush() = 0;
  void SetFlushHook(void (*hook)()) { flushHook_ = hook; }
  // A blocking pause.
  virtual void Delay(int milliseconds) = 0;
  // Blocks until input as `wake` says, a stop is requested, or the timeout
  // passes; what the caller sent meanwhile is taken into the link. Never
  // spins. An override repeats the default.
  virtual void WaitForInput(int timeoutMilliseconds, WakeFor wake = WakeFor::AnyInput) = 0;
  // SIGTERM, SIGHUP or SIGINT arrived: the call is to end as with F9.
  virtual bool StopRequested() = 0;

  // A line for the sysop: fatal start-up errors and run-time errors. Goes
  // to standard error, unless that is the caller's own line, and to the
  // sysop's terminal when there is one.
  virtual void ReportLine(std::string_view text) = 0;
  // Appends one line (CP437) to the sysop's log file, kLogFileName in the
  // door's directory; false when the line could not be written whole (a
  // full or read-only disk, something not a file in the log's place).
  virtual bool AppendToLog(std::string_view line) = 0;
  // The line for the system's log (syslog), where the sysop still hears of
  // what the log file could not take.
  virtual void AppendToSystemLog(std::string_view line) = 0;
  // Start-up has read which line the caller is on, before it is opened: a
  // caller on standard I/O must not get the sysop's lines.
  virtual void ExpectCallerLine(const CallerLineSpec& spec) { (void)spec; }

  // Opens the caller's line and attaches it to the link. False with a
  // message in `error` when it cannot be opened. Kind::None opens nothing.
  virtual bool OpenCallerLine(const CallerLineSpec& spec, std::string& error) = 0;
  // Restores the line's terminal modes where they were changed; keeps the
  // connection (and DTR) up for the BBS.
  virtual void CloseCallerLine() = 0;
  // Takes the terminal on standard input and output as the sysop's console
  // (raw keys, the screen drawn there); headless when it is no terminal.
  virtual void OpenSysopTerminal() = 0;
  // Gives the terminal back as it was.
  virtual void CloseSysopTerminal() = 0;

  // True when a sysop sits at a terminal (not headless).
  virtual bool HasSysopTerminal() = 0;
  // Leaves the sysop's terminal to the command interpreter named by
  // COMSPEC, else SHELL, else /bin/sh, and takes it back afterwards.
  // `notice` (CP437) is shown on the terminal before the interpreter starts.
  virtual void RunCommandInterpreter(std::string_view notice = {}) = 0;

 protected:
  void RunFlushHook() {
    if (flushHook_) flushHook_();
  }
  Console console_;
  CallerLink link_{[this] { return static_cast<long>(SteadyMilliseconds() / 1000); }};

 private:
  void (*flushHook_)() = nullptr;
};

// The platform in use, which is the clock too; set once by main or by a
// test fixture.
void SetPlatform(Platform* platform);

}  // namespace fm
