#include "platform/fake/fake_platform.h"

#include <algorithm>

namespace fm {

namespace {
constexpr long kDayMilliseconds = 24L * 3600 * 1000;
}

void FakeLine::Send(std::string_view bytes, long afterMilliseconds) {
  long at = (incoming_.empty() ? platform_.clockMilliseconds : std::max(incoming_.back().at, platform_.clockMilliseconds)) +
            afterMilliseconds;
  for (char c : bytes) incoming_.push_back(Arrival{at, static_cast<std::uint8_t>(c)});
}

std::size_t FakeLine::Read(std::uint8_t* buffer, std::size_t size) {
  std::size_t count = 0;
  while (count < size && !incoming_.empty() && incoming_.front().at <= platform_.clockMilliseconds) {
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
  clockMilliseconds += milliseconds;
  while (clockMilliseconds >= kDayMilliseconds) {
    clockMilliseconds -= kDayMilliseconds;
    // Keep scripted arrivals in step with the wrapped clock.
    for (auto& key : keys_) key.at -= kDayMilliseconds;
    ++date.day;  // good enough for tests that cross one midnight
  }
}

void FakePlatform::PressKeys(std::string_view keys, long afterMilliseconds) {
  long at = std::max(LastKeyTime(), clockMilliseconds) + afterMilliseconds;
  for (char c : keys) keys_.push_back(Key{at, static_cast<std::uint8_t>(c)});
}

void FakePlatform::PressExtendedKey(std::uint8_t scanCode, long afterMilliseconds) {
  long at = std::max(LastKeyTime(), clockMilliseconds) + afterMilliseconds;
  keys_.push_back(Key{at, 0});
  keys_.push_back(Key{at, scanCode});
}

bool FakePlatform::KeyPressed() { return !keys_.empty() && keys_.front().at <= clockMilliseconds; }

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

std::uint16_t FakePlatform::Ticks() {
  return static_cast<std::uint16_t>(clockMilliseconds * 182 / 10000);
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

void FakePlatform::WaitForInput(int timeoutMilliseconds) {
  Flush();
  ++waits;
  long until = clockMilliseconds + std::max(timeoutMilliseconds, 1);
  long next = until;
  if (!keys_.empty()) next = std::min(next, std::max(keys_.front().at, clockMilliseconds));
  if (link_.line() == &line && line.NextArrival() >= 0)
    next = std::min(next, std::max(line.NextArrival(), clockMilliseconds));
  Advance(next - clockMilliseconds);
  link_.TakeIn();
}

void FakePlatform::RunCommandInterpreter(std::string_view notice) {
  ++shellRuns;
  shellNotice = notice;
  if (shellAction) shellAction(*this);
}

}  // namespace fm
