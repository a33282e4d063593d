// The key wait and the door's guards: carrier, inactivity, time left and
// stop requests; the call's minutes.
#pragma once

#include <cstdint>
#include <string_view>

namespace fm {

std::uint8_t DoorGetKey();
std::int16_t ElapsedMinutes();
std::int16_t DoorMinutesLeft();
int ComWaitByte(int seconds);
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

// Notes the moment the door started, `secondsAgo` before now on the steady
// clock (DoorStart; a test's call that began earlier): the call's minutes
// are counted from there.
void NoteDoorStart(long secondsAgo = 0);

}  // namespace fm
