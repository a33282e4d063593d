/*
 * Holds the one clock the program reads through and turns the C library's local time fields into
 * the clock's own units.
 */
#include "base/clock.h"

namespace fm {

namespace {
Clock* current = nullptr;
}

// SetClock must have run first, since current starts out null.
Clock& TheClock() { return *current; }
void SetClock(Clock* clock) { current = clock; }

TimeOfDay TimeOfDayFrom(const std::tm& local, long nanoseconds) {
  TimeOfDay t;
  t.hours = local.tm_hour;
  t.minutes = local.tm_min;
  t.seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.hundredths = static_cast<int>(nanoseconds / 10000000L);
  return t;
}

CalendarDate CalendarDateFrom(const std::tm& local) {
  CalendarDate d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  return d;
}

}  // namespace fm
