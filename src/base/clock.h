// The time of day, the date, a clock for durations and a pause: what the
// layers below the door (the data files' lock, their creation values) take
// from the machine.
// The door's platform is the clock of the door and of its tests; the
// sysop's tool brings a clock of its own.
#pragma once

#include <ctime>

namespace fm {

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
  long SecondsSinceMidnight() const { return hours * 3600L + minutes * 60L + seconds; }
};

struct CalendarDate {
  int year = 1995;
  int month = 3;
  int day = 1;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual CalendarDate Today() = 0;
  // Milliseconds on a clock that only moves forward, whatever is done to
  // the time of day (a daylight-saving change, an NTP step): every
  // duration is measured on it, never on Now. Its zero means nothing.
  virtual long long SteadyMilliseconds() = 0;
  // A blocking pause.
  virtual void Delay(int milliseconds) = 0;
};

// The local time as the C library gives it (`localtime_r`'s fields and the
// second's nanoseconds) in the clock's units; a leap second's 60 reads 59.
TimeOfDay TimeOfDayFrom(const std::tm& local, long nanoseconds);
CalendarDate CalendarDateFrom(const std::tm& local);

// The clock in use; set once by main (SetPlatform sets the platform's) or
// by a test fixture.
Clock& TheClock();
void SetClock(Clock* clock);

}  // namespace fm
