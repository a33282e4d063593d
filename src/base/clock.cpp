#include "base/clock.h"

namespace fm {

namespace {
Clock* current = nullptr;
}

Clock& TheClock() { return *current; }
void SetClock(Clock* clock) { current = clock; }

}  // namespace fm
