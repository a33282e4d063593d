// The I/O ports and interrupt vectors of the PC that the serial port driver
// programs: an emulated 16550 UART at each COM base address and the two 8259
// interrupt controllers, whose effects are carried onto the caller's Line.
//
// All four UARTs (0x3F8, 0x2F8, 0x3E8, 0x2E8) sit on the one attached Line;
// each keeps its own registers, and they share the line's receive FIFO and
// transmit queue. What the registers do on the line:
// - the divisor latch and the line control register give the line's speed
//   (115,200 / divisor) and format, applied when the line control register
//   is written with DLAB clear and the result differs from the last one;
// - DTR and RTS of the modem control register go to Line::SetModemControl
//   when they change;
// - the modem status register reads DCD and CTS from the line (DCD is down
//   for good once a write to the line failed), DSR while a line is attached;
// - the line status register shows data ready, and THRE while the transmit
//   queue has room (TEMT when it is empty);
// - the only interrupt is "received data" (IER bit 0), raised by Pump().
// Sending is buffered: each THR write appends to the transmit queue, and
// FlushTransmit hands the queue to the line in one Write. The driver closes
// the transmit gate (HoldTransmit) while the caller has paused output with
// XOFF; FlushTransmit first takes in what has arrived, so an XOFF that is
// already on the line holds the queue too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fm {

class Line;
using InterruptHandler = void (*)();

class PcPorts {
 public:
  static constexpr std::size_t kTransmitCapacity = 4096;
  static constexpr std::size_t kFifoSize = 16;
  static constexpr std::size_t kLineChunk = 1024;

  PcPorts();

  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  InterruptHandler GetVector(int vector) const;
  void SetVector(int vector, InterruptHandler handler);
  void DisableInterrupts();
  void EnableInterrupts();
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  // The caller's line behind the UARTs; null when nobody is connected.
  // Attaching starts the line afresh: empty queues, carrier as the line says.
  void AttachLine(Line* line);
  Line* line() const { return line_; }

  // The IRQ line the card at `base` is jumpered to; COM1 and COM3 start on
  // IRQ 4, COM2 and COM4 on IRQ 3. The driver sets the sysop's nonstandard
  // IRQ here, as the sysop set the jumper on the card.
  void SetUartIrq(std::uint16_t base, int irq);

  // The transmit gate: while held, FlushTransmit keeps the queue.
  void HoldTransmit(bool hold) { transmitHeld_ = hold; }
  bool TransmitHeld() const { return transmitHeld_; }

  // Moves what has arrived on the line into the UART and raises its
  // interrupt; called whenever the program waits or looks for input.
  void Pump();
  // Sends what the UART holds to the line, unless the gate is held. With
  // the carrier gone the queue is thrown away.
  void FlushTransmit();
  // Bytes taken from the line that the program has not been given yet
  // (the receive interrupt could not be raised).
  bool ReceivePending() const { return fifoCount_ > 0 || stagingPos_ < stagingLength_; }

  // What the registers hold, for tests and diagnostics.
  struct UartRegisters {
    std::uint8_t ier = 0, lcr = 0, mcr = 0, fcr = 0;
    std::uint16_t divisor = 0;
    int irq = 0;
  };
  UartRegisters Uart(std::uint16_t base) const;
  // Non-specific end-of-interrupt commands written to 0x20 (controller 0)
  // or 0xA0 (controller 1).
  int EndOfInterruptCount(int controller) const { return eoiCount_[controller & 1]; }
  int InterruptsRaised() const { return interruptsRaised_; }
  std::size_t TransmitQueued() const { return transmitCount_; }

 private:
  struct UartState {
    std::uint16_t base = 0;
    int irq = 0;
    std::uint8_t ier = 0, lcr = 0x03, mcr = 0, fcr = 0, scratch = 0;
    std::uint16_t divisor = 0;
    std::uint8_t lastModemStatus = 0;
  };
  struct AppliedFormat {
    bool valid = false;
    std::uint16_t divisor = 0;
    std::uint8_t format = 0;
  };

  UartState* FindUart(std::uint16_t port, int& reg);
  const UartState* FindUart(std::uint16_t port) const;
  std::uint8_t ReadUart(UartState& uart, int reg);
  void WriteUart(UartState& uart, int reg, std::uint8_t value);
  std::uint8_t ModemStatus() const;
  bool CarrierUp() const;
  void ApplyLineFormat(const UartState& uart);
  void ApplyModemControl(std::uint8_t mcr);
  std::uint8_t PopFifo();
  void EndOfInterrupt(int controller);
  // Raises the receive interrupt once when everything lets it through;
  // false when it could not be raised.
  bool RaiseReceiveInterrupt();

  Line* line_ = nullptr;
  InterruptHandler vectors_[256] = {};
  bool interruptsEnabled_ = true;

  UartState uarts_[4];
  AppliedFormat appliedFormat_;
  int appliedModemControl_ = -1;  // DTR | RTS << 1 as last given to the line

  // 8259s: mask and in-service registers of the master (0) and slave (1).
  std::uint8_t picMask_[2] = {0xF8, 0xFF};
  std::uint8_t picInService_[2] = {0, 0};
  int eoiCount_[2] = {0, 0};
  int interruptsRaised_ = 0;

  // Bytes read from the line, waiting for room in the FIFO.
  std::uint8_t staging_[kLineChunk] = {};
  std::size_t stagingPos_ = 0, stagingLength_ = 0;
  std::uint8_t fifo_[kFifoSize] = {};
  std::size_t fifoHead_ = 0, fifoCount_ = 0;

  std::uint8_t transmit_[kTransmitCapacity] = {};
  std::size_t transmitCount_ = 0;
  bool transmitHeld_ = false;
  bool writeFailed_ = false;
  bool pumping_ = false;
};

}  // namespace fm
