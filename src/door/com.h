// The serial port: the caller link opened for the call, its rate and line
// format, the received bytes, sending with CTS and XON/XOFF.
#pragma once

#include <cstdint>

namespace fm {

void ComOpen(int port);
void ComClose();
// Closes the port when open and forgets the rate and format set.
void ResetCom();
void ComSetParams(std::int32_t rate, int dataBits, int parity, int stopBits);
void ComSetBaud(std::int32_t rate);
void ComSetLine(int dataBits, int parity, int stopBits);
void ComSendByte(std::uint8_t b);
bool ComCharReady();
std::uint8_t ComReadByte();
bool ComCarrier();
// Sends what is queued for the caller, as flow control allows.
void ComFlush();
// From now on bytes for the caller are dropped (the call ends while the
// caller holds output with XOFF).
void ComDropOutput();
// The caller holds output with XOFF.
bool ComOutputHeld();

}  // namespace fm
