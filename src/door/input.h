// Key input and the door's guards: carrier, inactivity and time left; the
// sysop's hot keys and status bar.
#pragma once

#include <cstdint>

namespace fm {

std::uint8_t DoorGetKey();
std::uint8_t ReadLocalKey();
void DoorStatusBar(bool clear);
std::int16_t ElapsedMinutes();
std::int16_t DoorMinutesLeft();
int ComWaitByte(int seconds);
bool DoorDetectAnsi();

// Seconds from `reference` to `now`, both seconds since midnight; a `now`
// before the reference lies on the next day.
long SecondsBetween(long reference, long now);

// The clock of the day in milliseconds, and the milliseconds since such a
// reading (across midnight too): for the short waits of key input.
long MillisecondsOfDay();
long MillisecondsSince(long millisecondsOfDay);

// The moment the door started, seconds since midnight (set by DoorStart).
void SetDoorStartTime(long secondsSinceMidnight);
// Back to the start state (status layout, remembered cursor shape).
void ResetDoorInput();

}  // namespace fm
