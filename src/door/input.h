// The key wait and the door's guards: carrier, inactivity, time left and
// stop requests; the door's clock.
#pragma once

#include <cstdint>
#include <string_view>

namespace fm {

std::uint8_t DoorGetKey();
std::int16_t ElapsedMinutes();
std::int16_t DoorMinutesLeft();
int ComWaitByte(int seconds);
// The guards of the key wait while the caller holds output with XOFF
// since the given second: past the idle limit, or with the time used up,
// the call ends as it would in the key wait.
void DoorGuardHeldOutput(long heldSinceSeconds);
// Ends the call with a yellow message at row 23 on both screens, after a
// pause of a second when asked, as the guards of the key wait do.
[[noreturn]] void DoorEndCall(std::string_view message, bool pause);
// The guards every wait for a key keeps. With a caller on the line whose
// carrier has gone the call ends: with its message at row 23, or at once
// (the running-text chat). A stop request ends it as the sysop's F9 does.
enum class CarrierLossEnd { WithMessage, AtOnce };
void DoorGuardCarrier(CarrierLossEnd end = CarrierLossEnd::WithMessage);
void DoorGuardStop();
// The call is over: a stop was asked for (a signal, F9), or the remote
// caller's line is gone. DoorEndGoneCall ends it as the key wait would.
bool DoorCallGone();
[[noreturn]] void DoorEndGoneCall();
bool DoorDetectAnsi();

// The clock of the day in seconds since midnight.
long NowSeconds();
// Seconds from `reference` to `now`, both seconds since midnight; a `now`
// before the reference lies on the next day.
long SecondsBetween(long reference, long now);

// The clock of the day in milliseconds, and the milliseconds since such a
// reading (across midnight too): for the short waits of key input.
long MillisecondsOfDay();
long MillisecondsSince(long millisecondsOfDay);

// The moment the door started, seconds since midnight (set by DoorStart).
void SetDoorStartTime(long secondsSinceMidnight);

}  // namespace fm
