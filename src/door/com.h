// The serial port: the caller link opened for the call, its rate and line
// format, the received bytes, sending with CTS and XON/XOFF.
#pragma once

#include <cstdint>
#include <string_view>

namespace fm {

// What the port keeps for the call (in the door's session).
struct SerialPort {
  bool open = false;
  // The call is ending while the caller holds output: nothing more is sent.
  bool outputDropped = false;
  // The line's speed and format as last set (0: speed never set; 8N1).
  long rate = 0;
  int dataBits = 8, parity = 0, stopBits = 1;
};

void ComOpen(int port);
void ComClose();
void ComSetParams(std::int32_t rate, int dataBits, int parity, int stopBits);
void ComSetBaud(std::int32_t rate);
void ComSetLine(int dataBits, int parity, int stopBits);
void ComSendByte(std::uint8_t b);
// The bytes in order, as ComSendByte sends each, queued together while
// nothing makes them wait.
void ComSendBytes(std::string_view bytes);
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
