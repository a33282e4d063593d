// Placeholder until the emulated UART lands: every port reads 0xFF.
#include "door/platform/pc_ports.h"

namespace fm {

std::uint8_t PcPorts::In(std::uint16_t) { return 0xFF; }
void PcPorts::Out(std::uint16_t, std::uint8_t) {}
InterruptHandler PcPorts::GetVector(int vector) const { return vectors_[vector & 0xFF]; }
void PcPorts::SetVector(int vector, InterruptHandler handler) { vectors_[vector & 0xFF] = handler; }
void PcPorts::DisableInterrupts() {}
void PcPorts::EnableInterrupts() {}
void PcPorts::Pump() {}
void PcPorts::FlushTransmit() {}

}  // namespace fm
