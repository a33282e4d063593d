/*
 * Emulates the COM port registers, the two interrupt controllers and the vector table, and carries
 * their effects onto a Line. Port accesses go through In and Out to the UART or controller state.
 * Pump moves received bytes from the line through staging_ into the 16-byte FIFO and calls the
 * installed handler, which is expected to take them out through In. Written bytes gather in
 * transmit_ until FlushTransmit, which pumps first. The handler runs inside Pump, so pumping_
 * keeps it from re-entering Pump or FlushTransmit.
 */
#include "platform/pc_ports.h"

#include "platform/line.h"

namespace fm {

namespace {

constexpr std::uint16_t kUartBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// Paired by index with kUartBases.
constexpr int kStandardIrqs[4] = {4, 3, 4, 3};

// Register offsets from the base address.
constexpr int kData = 0, kInterruptEnable = 1, kInterruptId = 2, kLineControl = 3, kModemControl = 4,
              kLineStatus = 5, kModemStatus = 6, kScratch = 7;

constexpr std::uint8_t kDlab = 0x80;
// OUT2 gates the interrupt: RaiseReceiveInterrupt passes over a UART that has it clear.
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr std::uint8_t kIerReceivedData = 0x01;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr int kCascadeIrq = 2;

// IRQ 0-7 map to vectors 0x08-0x0F and IRQ 8-15 to 0x70-0x77: IRQ 4 gives 0x0C, IRQ 10 gives 0x72.
int VectorForIrq(int irq) { return irq < 8 ? irq + 8 : irq + 0x68; }

}  // namespace

PcPorts::PcPorts() {
  for (int i = 0; i < 4; ++i) {
    uarts_[i].base = kUartBases[i];
    uarts_[i].irq = kStandardIrqs[i];
  }
}

// UART registers, vectors and interrupt controller state survive a change of line; bytes still
// queued for the old one are dropped.
void PcPorts::AttachLine(Line* line) {
  line_ = line;
  stagingPos_ = stagingLength_ = 0;
  fifoHead_ = fifoCount_ = 0;
  transmitCount_ = 0;
  transmitHeld_ = false;
  writeFailed_ = false;
  // Forgetting what was applied makes the next register writes reach the new line even if their
  // values are unchanged; -1 matches no DTR/RTS combination.
  appliedFormat_ = AppliedFormat{};
  appliedModemControl_ = -1;
  for (auto& uart : uarts_) uart.lastModemStatus = 0;
}

void PcPorts::SetUartIrq(std::uint16_t base, int irq) {
  for (auto& uart : uarts_)
    if (uart.base == base && irq >= 0 && irq <= 15) uart.irq = irq;
}

InterruptHandler PcPorts::GetVector(int vector) const { return vectors_[vector & 0xFF]; }
void PcPorts::SetVector(int vector, InterruptHandler handler) { vectors_[vector & 0xFF] = handler; }
void PcPorts::DisableInterrupts() { interruptsEnabled_ = false; }
void PcPorts::EnableInterrupts() { interruptsEnabled_ = true; }

PcPorts::UartState* PcPorts::FindUart(std::uint16_t port, int& reg) {
  for (auto& uart : uarts_) {
    // Each UART answers to eight consecutive ports: 0x2FD falls to base 0x2F8 as register 5, line
    // status.
    if (port >= uart.base && port < uart.base + 8) {
      reg = port - uart.base;
      return &uart;
    }
  }
  return nullptr;
}

const PcPorts::UartState* PcPorts::FindUart(std::uint16_t base) const {
  for (const auto& uart : uarts_)
    if (uart.base == base) return &uart;
  return nullptr;
}

PcPorts::UartRegisters PcPorts::Uart(std::uint16_t base) const {
  UartRegisters r;
  if (const UartState* uart = FindUart(base)) {
    r.ier = uart->ier;
    r.lcr = uart->lcr;
    r.mcr = uart->mcr;
    r.fcr = uart->fcr;
    r.divisor = uart->divisor;
    r.irq = uart->irq;
  }
  return r;
}

std::uint8_t PcPorts::In(std::uint16_t port) {
  switch (port) {
    case 0x20: return picInService_[0];
    case 0x21: return picMask_[0];
    case 0xA0: return picInService_[1];
    case 0xA1: return picMask_[1];
    default: break;
  }
  int reg = 0;
  if (UartState* uart = FindUart(port, reg)) return ReadUart(*uart, reg);
  return 0xFF;
}

void PcPorts::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x20:
    case 0xA0: {
      int controller = port == 0xA0 ? 1 : 0;
      // Non-specific EOI, or a specific one (0x60 + level).
      if (value == kEndOfInterrupt) {
        EndOfInterrupt(controller);
      } else if ((value & 0xF8) == 0x60) {
        // The low three bits name the level: 0x64 ends level 4, whatever else is in service.
        picInService_[controller] &= static_cast<std::uint8_t>(~(1u << (value & 7)));
        ++eoiCount_[controller];
      }
      return;
    }
    case 0x21: picMask_[0] = value; return;
    case 0xA1: picMask_[1] = value; return;
    default: break;
  }
  int reg = 0;
  if (UartState* uart = FindUart(port, reg)) WriteUart(*uart, reg, value);
}

void PcPorts::EndOfInterrupt(int controller) {
  ++eoiCount_[controller];
  // The highest-priority level in service (the lowest number) ends.
  std::uint8_t& inService = picInService_[controller];
  for (int level = 0; level < 8; ++level) {
    if (inService & (1u << level)) {
      inService &= static_cast<std::uint8_t>(~(1u << level));
      break;
    }
  }
}

// writeFailed_ is cleared only by AttachLine, so a failed write keeps the carrier down even if the
// line would report it up.
bool PcPorts::CarrierUp() const { return line_ != nullptr && !writeFailed_ && line_->CarrierDetect(); }

std::uint8_t PcPorts::ModemStatus() const {
  if (!line_) return 0;
  std::uint8_t status = 0x20;  // DSR: a line is attached
  if (CarrierUp()) status |= 0x80;
  if (line_->ClearToSend()) status |= 0x10;
  return status;
}

std::uint8_t PcPorts::PopFifo() {
  // An empty FIFO also reads as 0, so only the line status register tells a real zero byte from no
  // data.
  if (fifoCount_ == 0) return 0;
  std::uint8_t byte = fifo_[fifoHead_];
  fifoHead_ = (fifoHead_ + 1) % kFifoSize;
  --fifoCount_;
  return byte;
}

std::uint8_t PcPorts::ReadUart(UartState& uart, int reg) {
  bool dlab = (uart.lcr & kDlab) != 0;
  switch (reg) {
    case kData:
      if (dlab) return static_cast<std::uint8_t>(uart.divisor & 0xFF);
      return PopFifo();
    case kInterruptEnable:
      if (dlab) return static_cast<std::uint8_t>(uart.divisor >> 8);
      return uart.ier;
    case kInterruptId: {
      std::uint8_t id = (uart.ier & kIerReceivedData) && fifoCount_ > 0 ? 0x04 : 0x01;
      if (uart.fcr & 0x01) id |= 0xC0;
      return id;
    }
    case kLineControl: return uart.lcr;
    case kModemControl: return uart.mcr;
    case kLineStatus: {
      std::uint8_t status = 0;
      if (fifoCount_ > 0) status |= 0x01;
      if (transmitCount_ < kTransmitCapacity) status |= 0x20;
      if (transmitCount_ == 0) status |= 0x40;
      return status;
    }
    case kModemStatus: {
      std::uint8_t now = ModemStatus();
      // Reading has a side effect: it resets the change bits. With all three signals up, the first
      // read after attaching gives 0xBB (0xB0 plus delta 0x0B), the next 0xB0.
      std::uint8_t changed = now ^ uart.lastModemStatus;
      std::uint8_t delta = 0;
      if (changed & 0x10) delta |= 0x01;  // delta CTS
      if (changed & 0x20) delta |= 0x02;  // delta DSR
      if (changed & 0x80) delta |= 0x08;  // delta DCD
      uart.lastModemStatus = now;
      return now | delta;
    }
    case kScratch: return uart.scratch;
    default: return 0xFF;
  }
}

void PcPorts::WriteUart(UartState& uart, int reg, std::uint8_t value) {
  bool dlab = (uart.lcr & kDlab) != 0;
  switch (reg) {
    case kData:
      if (dlab) {
        uart.divisor = static_cast<std::uint16_t>((uart.divisor & 0xFF00) | value);
      } else if (line_ && !writeFailed_ && transmitCount_ < kTransmitCapacity) {
        transmit_[transmitCount_++] = value;
      }
      // A write while the queue is full, or with nobody on the line any
      // more, is lost, as a byte written over a full holding register.
      return;
    case kInterruptEnable:
      if (dlab)
        uart.divisor = static_cast<std::uint16_t>((uart.divisor & 0x00FF) | (value << 8));
      else
        uart.ier = value & 0x0F;
      return;
    case kInterruptId:
      // Only the FIFO is emptied; bytes in staging_ stay and move up at the next Pump.
      if (value & 0x02) fifoHead_ = fifoCount_ = 0;  // clear the receive FIFO
      if (value & 0x04) transmitCount_ = 0;         // clear the transmit queue
      uart.fcr = value & 0xC9;
      return;
    case kLineControl:
      uart.lcr = value;
      // The divisor arrives in two byte writes while DLAB is set, so it is applied only once DLAB
      // is cleared and both halves are in.
      if (!(value & kDlab)) ApplyLineFormat(uart);
      return;
    case kModemControl:
      uart.mcr = value & 0x1F;
      ApplyModemControl(uart.mcr);
      return;
    case kScratch: uart.scratch = value; return;
    default: return;  // line and modem status are read-only
  }
}

void PcPorts::ApplyLineFormat(const UartState& uart) {
  if (!line_) return;
  std::uint8_t format = uart.lcr & 0x3F;
  // The record is shared by all four UARTs, so the last one to program the line decides its
  // format.
  if (appliedFormat_.valid && appliedFormat_.divisor == uart.divisor && appliedFormat_.format == format) return;
  appliedFormat_ = AppliedFormat{true, uart.divisor, format};
  long bitsPerSecond = uart.divisor != 0 ? 115200L / uart.divisor : 0;  // 0: speed not programmed
  // Format 0x03 gives 8 data bits, no parity, 1 stop bit; 0x1A gives 7 data bits, even parity (1),
  // 1 stop bit.
  int dataBits = (format & 0x03) + 5;
  int stopBits = (format & 0x04) ? 2 : 1;
  int parity = (format & 0x08) ? ((format & 0x10) ? 1 : 2) : 0;
  line_->SetLineFormat(bitsPerSecond, dataBits, parity, stopBits);
}

void PcPorts::ApplyModemControl(std::uint8_t mcr) {
  if (!line_) return;
  int wanted = ((mcr & kMcrDtr) ? 1 : 0) | ((mcr & kMcrRts) ? 2 : 0);
  if (wanted == appliedModemControl_) return;
  appliedModemControl_ = wanted;
  line_->SetModemControl((wanted & 1) != 0, (wanted & 2) != 0);
}

bool PcPorts::RaiseReceiveInterrupt() {
  if (fifoCount_ == 0 || !interruptsEnabled_) return false;
  const UartState* source = nullptr;
  // The FIFO is shared, so one interrupt serves it: the first enabled UART in table order supplies
  // the IRQ.
  for (const auto& uart : uarts_) {
    if ((uart.ier & kIerReceivedData) && (uart.mcr & kMcrOut2)) {
      source = &uart;
      break;
    }
  }
  if (!source) return false;
  int irq = source->irq;
  std::uint8_t bit = static_cast<std::uint8_t>(1u << (irq & 7));
  std::uint8_t cascade = static_cast<std::uint8_t>(1u << kCascadeIrq);
  if (irq < 8) {
    // A level stays in service until its EOI, so a handler that sends none gets no further
    // interrupts.
    if ((picMask_[0] & bit) || (picInService_[0] & bit)) return false;
  } else {
    if ((picMask_[1] & bit) || (picInService_[1] & bit)) return false;
    // The slave reaches the processor through the master's level 2, so both must be open, and the
    // handler owes an EOI to each controller.
    if ((picMask_[0] & cascade) || (picInService_[0] & cascade)) return false;
  }
  InterruptHandler handler = vectors_[VectorForIrq(irq)];
  if (!handler) return false;
  if (irq < 8) {
    picInService_[0] |= bit;
  } else {
    picInService_[1] |= bit;
    picInService_[0] |= cascade;
  }
  ++interruptsRaised_;
  interruptsEnabled_ = false;  // the handler runs with interrupts off
  handler();
  interruptsEnabled_ = true;  // IRET
  return true;
}

void PcPorts::Pump() {
  if (!line_ || pumping_) return;
  pumping_ = true;
  std::size_t moved = 0;
  // Counted over the whole call, not reset by a round that made progress; the third idle round
  // ends it.
  int idleRounds = 0;
  // Bounded, so that a caller who floods the line cannot keep the program here.
  while (moved < 4 * kLineChunk) {
    // The line is read again only when staging is used up, so bytes that find the FIFO full wait
    // here and keep their order.
    if (stagingPos_ == stagingLength_) {
      stagingPos_ = 0;
      stagingLength_ = line_->Read(staging_, kLineChunk);
    }
    while (fifoCount_ < kFifoSize && stagingPos_ < stagingLength_) {
      fifo_[(fifoHead_ + fifoCount_) % kFifoSize] = staging_[stagingPos_++];
      ++fifoCount_;
      ++moved;
    }
    if (fifoCount_ == 0) break;
    std::size_t before = fifoCount_;
    // Bytes that could not be announced stay in the FIFO for a later Pump, and ReceivePending
    // reports them.
    if (!RaiseReceiveInterrupt()) break;
    // A handler that takes nothing out would raise the interrupt forever.
    if (fifoCount_ == before && ++idleRounds > 2) break;
  }
  pumping_ = false;
}

void PcPorts::FlushTransmit() {
  // A flush asked for by a handler during Pump does nothing; the queue waits for a later flush.
  if (transmitCount_ == 0 || pumping_) return;
  if (!line_) {
    transmitCount_ = 0;
    return;
  }
  Pump();  // an XOFF that has arrived holds the queue
  // Tested after Pump, whose read may find the peer gone, and before the gate, so a held queue is
  // dropped too.
  if (!CarrierUp()) {
    transmitCount_ = 0;
    return;
  }
  if (transmitHeld_) return;
  bool written = line_->Write(transmit_, transmitCount_);
  // Emptied whether or not the write succeeded: nothing is sent twice.
  transmitCount_ = 0;
  if (!written) writeFailed_ = true;
}

}  // namespace fm
