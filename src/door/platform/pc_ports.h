// The I/O ports and interrupt vectors of the PC that the serial port driver
// programs: an emulated 16550 UART at each COM base address and the two 8259
// interrupt controllers, whose effects are carried onto the caller's Line.
#pragma once

#include <cstdint>

namespace fm {

class Line;
using InterruptHandler = void (*)();

class PcPorts {
 public:
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  InterruptHandler GetVector(int vector) const;
  void SetVector(int vector, InterruptHandler handler);
  void DisableInterrupts();
  void EnableInterrupts();

  // The caller's line behind the UARTs; null when nobody is connected.
  void AttachLine(Line* line) { line_ = line; }
  Line* line() const { return line_; }

  // Moves what has arrived on the line into the UART and raises its
  // interrupt; called whenever the program waits or looks for input.
  void Pump();
  // Sends what the UART holds to the line.
  void FlushTransmit();

 private:
  Line* line_ = nullptr;
  InterruptHandler vectors_[256] = {};
};

}  // namespace fm
