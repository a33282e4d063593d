// The serial port driver. It programs a UART and the interrupt controllers
// through the PC's ports (on this system the emulated ones of PcPorts, which
// carry the effects onto the caller's line) and receives through an
// interrupt handler into a ring.
//
// Sending is buffered below this layer: a byte written to the transmit
// holding register waits in the UART's queue until the platform flushes it
// (before every wait, and here when the queue is full). While the caller has
// paused output with XOFF, the driver holds the UART's transmit gate, so
// nothing queued goes out until the caller sends the next byte.
#include "door/com.h"

#include "door/door.h"
#include "door/input.h"
#include "platform/platform.h"

namespace fm {

namespace {

struct PortEntry {
  std::uint16_t base;
  int irq;
  int vector;
  std::uint8_t maskBit;
};
constexpr PortEntry kPortTable[4] = {
    {0x3F8, 4, 0x0C, 0x10},
    {0x2F8, 3, 0x0B, 0x08},
    {0x3E8, 4, 0x0C, 0x10},
    {0x2E8, 3, 0x0B, 0x08},
};

// Register offsets from the base address.
constexpr int kData = 0, kInterruptEnable = 1, kInterruptId = 2, kLineControl = 3, kModemControl = 4,
              kLineStatus = 5, kModemStatus = 6;

constexpr std::uint8_t kXon = 17, kXoff = 19;
constexpr int kSendBudget = 2160;  // tick changes, just under two minutes
// How long one look in a send wait blocks: about one tick.
constexpr int kWaitMilliseconds = 55;

bool portOpen = false;
std::uint16_t base = 0;
int vector = 0;
std::uint8_t maskBit = 0;
std::uint16_t controller = 0x20;
InterruptHandler keptVector = nullptr;

constexpr std::uint16_t kRingSize = 1024;
std::uint8_t receiveRing[kRingSize];
volatile std::uint16_t ringHead = 0;  // written by the handler only
volatile std::uint16_t ringTail = 0;  // written by the program only

constexpr bool kCtsFlowControl = true;
constexpr bool kXonXoffFlowControl = true;
volatile bool outputPaused = false;
long pausedSince = 0;
// The call is ending while the caller holds output: nothing more is sent.
bool outputDropped = false;

PcPorts& Ports() { return ThePlatform().Ports(); }

void SetOutputPaused(bool paused) {
  // The XOFF is the caller's last byte: the silence is counted from it.
  if (paused && !outputPaused) pausedSince = ThePlatform().Now().SecondsSinceMidnight();
  outputPaused = paused;
  Ports().HoldTransmit(paused);
}

bool CarrierBit() { return (Ports().In(base + kModemStatus) & 0x80) != 0; }

// One short wait inside ComSendByte, taking in what arrives meanwhile. A
// sysop key that waits unread would make WaitForInput return at once, so
// then the wait is a plain pause.
void WaitAMoment() {
  Platform& platform = ThePlatform();
  if (platform.KeyPressed()) {
    platform.Delay(kWaitMilliseconds);
    platform.Ports().Pump();
  } else {
    platform.WaitForInput(kWaitMilliseconds);
  }
}

}  // namespace

void ComOpen(int port) {
  if (portOpen || port < 1 || port > 4) return;
  outputDropped = false;
  PcPorts& ports = Ports();
  int irqOverride = doorInfo.NonstandardIrq;
  controller = irqOverride > 7 ? 0xA0 : 0x20;
  const PortEntry& entry = kPortTable[port - 1];
  base = entry.base;
  vector = entry.vector;
  maskBit = entry.maskBit;
  int irq = entry.irq;
  if (irqOverride != 0) {
    irq = irqOverride;
    vector = irqOverride <= 7 ? irqOverride + 8 : irqOverride + 0x68;
    maskBit = static_cast<std::uint8_t>(1u << (irqOverride % 8));
  }
  ports.SetUartIrq(base, irq);  // the card is jumpered as the sysop said

  ports.In(base + kData);
  ports.In(base + kInterruptId);

  ports.DisableInterrupts();
  keptVector = ports.GetVector(vector);
  ports.SetVector(vector, ComReceiveInterrupt);
  ringHead = 0;
  ringTail = 0;
  SetOutputPaused(false);
  ports.Out(base + kModemControl, ports.In(base + kModemControl) | 0x0B);
  ports.Out(base + kInterruptEnable, 0x01);
  ports.Out(controller + 1, ports.In(controller + 1) & static_cast<std::uint8_t>(~maskBit));
  ports.EnableInterrupts();
  ComSetFifo(14);
  portOpen = true;
}

void ComClose() {
  if (!portOpen) return;
  // What is still queued goes out before the port is given back.
  ComFlush();
  portOpen = false;
  PcPorts& ports = Ports();
  ComSetFifo(0);
  ports.DisableInterrupts();
  ports.Out(controller + 1, ports.In(controller + 1) | maskBit);
  ports.Out(base + kInterruptEnable, 0);
  ports.Out(base + kModemControl, ports.In(base + kModemControl) & static_cast<std::uint8_t>(~0x08));
  ports.SetVector(vector, keptVector);
  ports.EnableInterrupts();
  ports.Out(base + kModemControl, ports.In(base + kModemControl) & static_cast<std::uint8_t>(~0x02));
}

void ResetCom() {
  ComClose();
  base = 0;
  vector = 0;
  maskBit = 0;
  controller = 0x20;
  keptVector = nullptr;
  ringHead = 0;
  ringTail = 0;
  outputPaused = false;
  pausedSince = 0;
  outputDropped = false;
}

void ComSetParams(std::int32_t rate, int dataBits, int parity, int stopBits) {
  if (!portOpen) return;
  ComSetBaud(rate);
  ComSetLine(dataBits, parity, stopBits);
}

void ComSetBaud(std::int32_t rate) {
  // 0 leaves the divisor alone; a negative rate is as meaningless. Rates
  // above 115,200 would give divisor 0, which a UART cannot run at: they
  // get the fastest divisor, 1.
  if (rate <= 0) return;
  std::int32_t quotient = 115200 / rate;
  if (quotient < 1) quotient = 1;
  if (quotient > 0xFFFF) quotient = 0xFFFF;
  auto divisor = static_cast<std::uint16_t>(quotient);
  PcPorts& ports = Ports();
  ports.DisableInterrupts();
  std::uint8_t lineControl = ports.In(base + kLineControl);
  ports.Out(base + kLineControl, lineControl | 0x80);
  ports.Out(base + kData, static_cast<std::uint8_t>(divisor & 0xFF));
  ports.Out(base + kInterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
  ports.Out(base + kLineControl, lineControl);
  ports.EnableInterrupts();
}

void ComSetLine(int dataBits, int parity, int stopBits) {
  if (dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || stopBits < 1 || stopBits > 2) return;
  int lineControl = dataBits - 5;
  if (stopBits == 2) lineControl += 4;
  if (parity == 1) lineControl += 0x18;
  if (parity == 2) lineControl += 0x08;
  PcPorts& ports = Ports();
  ports.DisableInterrupts();
  ports.Out(base + kLineControl, static_cast<std::uint8_t>(lineControl));
  ports.EnableInterrupts();
}

void ComSetFifo(int level) {
  std::uint8_t control = 0x00;
  switch (level) {
    case 1: control = 0x01; break;
    case 4: control = 0x41; break;
    case 8: control = 0x81; break;
    case 14: control = 0xC1; break;
    default: break;
  }
  Ports().Out(base + kInterruptId, control);
}

void ComSendByte(std::uint8_t b) {
  // Nothing is there to send through before ComOpen (or after ComClose).
  if (!portOpen || outputDropped) return;
  Platform& platform = ThePlatform();
  PcPorts& ports = platform.Ports();
  std::uint16_t notedTicks = platform.Ticks();
  int budget = kSendBudget;
  // True while budget is left; each change of the tick counter uses one.
  auto budgetLeft = [&]() {
    std::uint16_t now = platform.Ticks();
    if (now != notedTicks) {
      notedTicks = now;
      --budget;
    }
    return budget > 0;
  };

  ports.Out(base + kModemControl, ports.In(base + kModemControl) | 0x0B);

  if (kCtsFlowControl) {
    while (!(ports.In(base + kModemStatus) & 0x10)) {
      if (!budgetLeft()) return;
      // Nobody left to wait for, or the call is being ended.
      if (!CarrierBit() || platform.StopRequested()) return;
      WaitAMoment();
    }
  }

  if (kXonXoffFlowControl) {
    while (outputPaused && CarrierBit()) {
      if (platform.StopRequested()) break;
      // A hold is silence like any other: the idle and time limits end it.
      DoorGuardHeldOutput(pausedSince);
      WaitAMoment();
    }
  }

  while (!(ports.In(base + kLineStatus) & 0x20)) {
    ComFlush();  // the queue is full: it goes out now
    if (ports.In(base + kLineStatus) & 0x20) break;
    if (!budgetLeft()) return;
    if (!CarrierBit() || platform.StopRequested()) return;
    WaitAMoment();
  }

  ports.DisableInterrupts();
  ports.Out(base + kData, b);
  ports.EnableInterrupts();
}

bool ComCharReady() {
  // The program is looking: let what has arrived on the line in first.
  if (ringHead == ringTail) Ports().Pump();
  return ringHead != ringTail;
}

std::uint8_t ComReadByte() {
  if (ringHead == ringTail) return 255;
  std::uint8_t byte = receiveRing[ringTail];
  ringTail = static_cast<std::uint16_t>((ringTail + 1) % kRingSize);
  return byte;
}

bool ComCarrier() { return portOpen && CarrierBit(); }

void ComReceiveInterrupt() {
  PcPorts& ports = Ports();
  std::uint8_t id = ports.In(base + kInterruptId);
  if ((id & 0x07) == 4) {
    while (ports.In(base + kLineStatus) & 0x01) {
      std::uint8_t byte = ports.In(base + kData);
      if (kXonXoffFlowControl && byte == kXoff) {
        SetOutputPaused(true);
        break;
      }
      if (kXonXoffFlowControl && byte == kXon) {
        SetOutputPaused(false);
        break;
      }
      SetOutputPaused(false);
      auto next = static_cast<std::uint16_t>((ringHead + 1) % kRingSize);
      // With 1,023 bytes unread the ring is full: the new byte is dropped
      // rather than making the whole ring look empty.
      if (next != ringTail) {
        receiveRing[ringHead] = byte;
        ringHead = next;
      }
    }
  }
  if (controller == 0xA0) ports.Out(0xA0, 0x20);
  ports.Out(0x20, 0x20);
}

void ComFlush() { Ports().FlushTransmit(); }

void ComDropOutput() { outputDropped = true; }

bool ComOutputHeld() { return portOpen && outputPaused; }

}  // namespace fm
