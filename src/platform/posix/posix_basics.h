// Small pieces the Linux platform's files share: the steady clock, a write
// that goes on through signals, the stop signals.
#pragma once

#include <cstddef>

namespace fm {

// Milliseconds on CLOCK_MONOTONIC.
long MonotonicMilliseconds();

// All of `size` bytes written to `fd`, again after EINTR; false on an error.
bool WriteAll(int fd, const char* data, std::size_t size);

// The stop signals (SIGTERM, SIGHUP, SIGINT) noted, and the wake pipe that
// ends a poll() when one arrives; SIGPIPE ignored. Once a process
// (linux_waits.cpp).
void InstallStopSignals();

}  // namespace fm
