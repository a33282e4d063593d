#include "platform/fake/fake_platform.h"

#include <algorithm>

namespace fm {

namespace {
constexpr long kDayMilliseconds = 24L * 3600 * 1000;
}

void FakeLine::Send(std::string_view bytes, long afterMilliseconds) {
  const long long now = platform_.steadyMilliseconds;
  const long long at = (incoming_.empty() ? now : std::max(incoming_.back().at, now)) + afterMilliseconds;
  for (char c : bytes) incoming_.push_back(Arrival{at, static_cast<std::uint8_t>(c)});
}

std::size_t FakeLine::Read(std::uint8_t* buffer, std::size_t size) {
  std::size_t count = 0;
  while (count < size && !incoming_.empty() && incoming_.front().at <= platform_.steadyMilliseconds) {
    buffer[count++] = incoming_.front().byte;
    incoming_.pop_front();
  }
  return count;
}

bool FakeLine::Write(const std::uint8_t* data, std::size_t size) {
  ++writeCalls;
  if (!carrier) return false;
  sent.append(reinterpret_cast<const char*>(data), size);
  return true;
}

FakePlatform::FakePlatform() = default;

void FakePlatform::Advance(long milliseconds) {
  steadyMilliseconds += milliseconds;
  StepWallClock(milliseconds);
  if (wallStep_.at >= 0 && steadyMilliseconds >= wallStep_.at) {
    StepWallClock(wallStep_.milliseconds);
    wallStep_.at = -1;
  }
}

void FakePlatform::StepWallClock(long milliseconds) {
  clockMilliseconds += milliseconds;
  // Good enough for tests that cross one midnight.
  for (; clockMilliseconds >= kDayMilliseconds; clockMilliseconds -= kDayMilliseconds) ++date.day;
  for (; clockMilliseconds < 0; clockMilliseconds += kDayMilliseconds) --date.day;
}

void FakePlatform::PressKeys(std::string_view keys, long afterMilliseconds) {
  const long long at = std::max(LastKeyTime(), steadyMilliseconds) + afterMilliseconds;
  for (char c : keys) keys_.push_back(Key{at, static_cast<std::uint8_t>(c)});
}

void FakePlatform::PressExtendedKey(std::uint8_t scanCode, long afterMilliseconds) {
  const long long at = std::max(LastKeyTime(), steadyMilliseconds) + afterMilliseconds;
  keys_.push_back(Key{at, 0});
  keys_.push_back(Key{at, scanCode});
}

bool FakePlatform::KeyPressed() { return !keys_.empty() && keys_.front().at <= steadyMilliseconds; }

long long FakePlatform::NextNewKey() const {
  for (const Key& key : keys_) {
    if (key.at > steadyMilliseconds) return key.at;
  }
  return -1;
}

std::uint8_t FakePlatform::ReadKey() {
  if (!KeyPressed()) return 0;
  std::uint8_t byte = keys_.front().byte;
  keys_.pop_front();
  return byte;
}

TimeOfDay FakePlatform::Now() {
  long ms = clockMilliseconds;
  TimeOfDay t;
  t.hours = static_cast<int>(ms / 3600000);
  t.minutes = static_cast<int>(ms / 60000 % 60);
  t.seconds = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

std::uint16_t FakePlatform::Ticks() const {
  return static_cast<std::uint16_t>(steadyMilliseconds * 182 / 10000);
}

void FakePlatform::Flush() {
  RunFlushHook();
  link_.Flush();
}

void FakePlatform::Delay(int milliseconds) {
  Flush();
  delays.push_back(milliseconds);
  if (milliseconds > 0) Advance(milliseconds);
}

void FakePlatform::WaitForInput(int timeoutMilliseconds, WakeFor wake) {
  Flush();
  ++waits;
  const long long now = steadyMilliseconds;
  long long next = now + std::max(timeoutMilliseconds, 1);
  const long long key = wake == WakeFor::NewInput ? NextNewKey() : keys_.empty() ? -1 : keys_.front().at;
  if (key >= 0) next = std::min(next, std::max(key, now));
  // A byte on the line is new until the link takes it in, as below.
  if (link_.line() == &line && line.NextArrival() >= 0) next = std::min(next, std::max(line.NextArrival(), now));
  Advance(static_cast<long>(next - now));
  link_.TakeIn();
}

void FakePlatform::RunCommandInterpreter(std::string_view notice) {
  ++shellRuns;
  shellNotice = notice;
  if (shellAction) shellAction(*this);
}

}  // namespace fm
