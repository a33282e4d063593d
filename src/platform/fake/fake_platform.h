// The platform for tests: a virtual clock that moves only when the program
// waits (every delay and every wait advances it), scripted sysop keys and
// caller bytes that arrive at given moments, the console model to inspect,
// and the bytes sent to the caller captured. The virtual clock is two: the
// steady one, and the wall clock that a test may also step on its own (a
// daylight-saving change, an NTP step).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"
#include "platform/platform.h"

namespace fm {

class FakePlatform;

// The caller's side of a fake line.
class FakeLine : public Line {
 public:
  explicit FakeLine(FakePlatform& platform) : platform_(platform) {}

  // Bytes the caller sends, arriving after the given virtual milliseconds
  // (counted from the last scripted arrival, or from now when none waits),
  // on the steady clock.
  void Send(std::string_view bytes, long afterMilliseconds = 0);
  std::string sent;  // everything the door wrote to the caller
  bool carrier = true;
  bool clearToSend = true;
  bool dtr = false;
  bool rts = false;
  long bitsPerSecond = 0;
  int dataBits = 0, parity = -1, stopBits = 0;
  int writeCalls = 0;

  // The steady time at which the next byte arrives; -1 when none waits.
  long long NextArrival() const { return incoming_.empty() ? -1 : incoming_.front().at; }

  int PollFd() const override { return -1; }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
  bool Write(const std::uint8_t* data, std::size_t size) override;
  bool CarrierDetect() override { return carrier; }
  bool ClearToSend() override { return clearToSend; }
  void SetModemControl(bool newDtr, bool newRts) override {
    dtr = newDtr;
    rts = newRts;
  }
  void SetLineFormat(long bps, int bits, int par, int stop) override {
    bitsPerSecond = bps;
    dataBits = bits;
    parity = par;
    stopBits = stop;
  }

 private:
  struct Arrival {
    long long at;
    std::uint8_t byte;
  };
  FakePlatform& platform_;
  std::deque<Arrival> incoming_;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();

  // The wall clock, in milliseconds since midnight of `date`.
  long clockMilliseconds = 10L * 3600 * 1000;
  CalendarDate date{1995, 3, 1};
  // The steady clock, in milliseconds since the platform was made.
  long long steadyMilliseconds = 0;
  void SetTime(int hours, int minutes, int seconds) {
    clockMilliseconds = (hours * 3600L + minutes * 60L + seconds) * 1000;
  }
  // Both clocks move on.
  void Advance(long milliseconds);
  // The wall clock alone jumps, forward or back (within a day or so): now,
  // or when the steady clock reaches `steadyAt` (one step waits at most).
  void StepWallClock(long milliseconds);
  void StepWallClockAt(long long steadyAt, long milliseconds) { wallStep_ = {steadyAt, milliseconds}; }

  // Sysop keys, each arriving after the given virtual milliseconds (counted
  // from the previous scripted key, or from now when none waits) on the
  // steady clock. An extended key is given as two bytes, 0 and its scan
  // code.
  void PressKeys(std::string_view keys, long afterMilliseconds = 0);
  void PressExtendedKey(std::uint8_t scanCode, long afterMilliseconds = 0);
  bool KeysPending() const { return !keys_.empty(); }

  FakeLine line{*this};
  void ConnectLine() { link_.Attach(&line); }

  bool stopRequested = false;
  bool sysopTerminal = true;
  std::vector<std::string> reported;  // lines given to ReportLine
  std::vector<int> delays;            // every Delay, in milliseconds
  int waits = 0;                      // WaitForInput calls
  int shellRuns = 0;
  // Runs inside RunCommandInterpreter, standing in for the sysop's shell.
  void (*shellAction)(FakePlatform&) = nullptr;

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  TimeOfDay Now() override;
  CalendarDate Today() override { return date; }
  long long SteadyMilliseconds() override { return steadyMilliseconds; }
  // The PC clock's 18.2 ticks a second on the steady clock, low 16 bits:
  // the unit the tests count the line's send budget in.
  std::uint16_t Ticks() const;
  std::uint32_t RandomSeed() override { return randomSeed; }
  std::uint32_t randomSeed = 12345;  // what RandomSeed gives
  void Flush() override;
  void Delay(int milliseconds) override;
  void WaitForInput(int timeoutMilliseconds, WakeFor wake = WakeFor::AnyInput) override;
  bool StopRequested() override { return stopRequested; }
  void ReportLine(std::string_view text) override { reported.emplace_back(text); }
  bool AppendToLog(std::string_view text) override {
    if (logFails) return false;
    logged.emplace_back(text);
    return true;
  }
  void AppendToSystemLog(std::string_view text) override { systemLogged.emplace_back(text); }
  std::vector<std::string> logged;        // lines given to AppendToLog
  bool logFails = false;                  // the log file cannot be written
  std::vector<std::string> systemLogged;  // lines given to AppendToSystemLog
  bool OpenCallerLine(const CallerLineSpec& spec, std::string&) override {
    openedLine = spec;
    if (spec.kind != CallerLineSpec::Kind::None) ConnectLine();
    return true;
  }
  void CloseCallerLine() override { lineClosed = true; }
  void OpenSysopTerminal() override {}
  void CloseSysopTerminal() override {}
  CallerLineSpec openedLine = NoLine();
  static CallerLineSpec NoLine() {
    CallerLineSpec spec;
    spec.kind = CallerLineSpec::Kind::None;
    return spec;
  }
  bool lineClosed = false;
  bool HasSysopTerminal() override { return sysopTerminal; }
  void RunCommandInterpreter(std::string_view notice = {}) override;
  std::string shellNotice;  // the notice of the last RunCommandInterpreter

 private:
  struct Key {
    long long at;
    std::uint8_t byte;
  };
  std::deque<Key> keys_;
  struct WallStep {
    long long at = -1;
    long milliseconds = 0;
  } wallStep_;
  long long LastKeyTime() const { return keys_.empty() ? steadyMilliseconds : keys_.back().at; }
  // The steady time of the first key to come after now; -1 when none.
  long long NextNewKey() const;
  friend class FakeLine;
};

}  // namespace fm
