// Placeholder until the serial driver lands: a line that is never connected.
#include "door/com.h"

namespace fm {

void ComOpen(int) {}
void ComClose() {}
void ComSetParams(std::int32_t, int, int, int) {}
void ComSetBaud(std::int32_t) {}
void ComSetLine(int, int, int) {}
void ComSetFifo(int) {}
void ComSendByte(std::uint8_t) {}
bool ComCharReady() { return false; }
std::uint8_t ComReadByte() { return 255; }
bool ComCarrier() { return false; }
void ComReceiveInterrupt() {}
void ComFlush() {}

}  // namespace fm
