// The serial port as the door drives it: the caller link of the platform
// opened for the call, the line's rate and format, and sending byte by byte
// with CTS and XON/XOFF flow control under a time budget.
//
// Sending is buffered in the link until the platform flushes it (before
// every wait, and here when the queue is full). While the caller has paused
// output with XOFF, nothing queued goes out until the caller sends the next
// byte.
#include "door/com.h"

#include "door/door.h"
#include "door/input.h"
#include "door/session.h"
#include "door/wait.h"
#include "platform/platform.h"

namespace fm {

namespace {

// How long one byte may wait for the line in all: just under two minutes.
constexpr long kSendBudgetMilliseconds = TicksAsMilliseconds(2160);
// How long one look in a send wait blocks: about one tick. The modem's
// lines (CTS, carrier) wake nothing, so they are looked at this often.
constexpr int kWaitMilliseconds = 55;
// The rates the line can run at are 115,200 divided by a whole number, as
// on a UART's divisor latch.
constexpr std::int32_t kFastestRate = 115200;

SerialPort& Port() { return Session().port; }
CallerLink& Link() { return Session().platform.Link(); }

void ApplyLineFormat() {
  const SerialPort& port = Port();
  Link().SetLineFormat(port.rate, port.dataBits, port.parity, port.stopBits);
}

bool LineClearToSend() { return Link().ClearToSend(); }
bool HoldOver() { return !Link().Held() || !Link().CarrierUp(); }
bool QueueHasRoom() {
  Link().Flush();  // the queue is full: it goes out now
  return !Link().SendQueueFull();
}

// Waits until the line is `ready` to take the byte, within what is left of
// the byte's budget; false when it is given up (no budget left, no carrier,
// a stop).
bool WaitForLine(bool (*ready)(), long& budget) {
  DoorWaitFor line;
  line.ready = ready;
  line.milliseconds = budget;
  line.stop = line.carrier = true;
  line.longestLook = kWaitMilliseconds;
  const long long start = SteadyMilliseconds();
  const DoorWaitEnd end = DoorWait(line);
  budget -= static_cast<long>(SteadyMilliseconds() - start);
  return end == DoorWaitEnd::Ready;
}

}  // namespace

void ComOpen(int port) {
  SerialPort& state = Port();
  if (state.open || port < 1 || port > 4) return;
  state.outputDropped = false;
  Link().Open();
  state.open = true;
}

void ComClose() {
  if (!Port().open) return;
  Port().open = false;
  // What is still queued goes out before the port is given back.
  Link().Close();
}

void ComSetParams(std::int32_t rate, int dataBits, int parity, int stopBits) {
  if (!Port().open) return;
  ComSetBaud(rate);
  ComSetLine(dataBits, parity, stopBits);
}

void ComSetBaud(std::int32_t rate) {
  // 0 leaves the rate alone; a negative rate is as meaningless. Rates above
  // 115,200 get the fastest, 115,200.
  if (!Port().open || rate <= 0) return;
  std::int32_t divisor = kFastestRate / rate;
  if (divisor < 1) divisor = 1;
  if (divisor > 0xFFFF) divisor = 0xFFFF;
  Port().rate = kFastestRate / divisor;
  ApplyLineFormat();
}

void ComSetLine(int dataBits, int parity, int stopBits) {
  SerialPort& port = Port();
  if (!port.open || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || stopBits < 1 || stopBits > 2) return;
  port.dataBits = dataBits;
  port.parity = parity;
  port.stopBits = stopBits;
  ApplyLineFormat();
}

void ComSendByte(std::uint8_t b) {
  // Nothing is there to send through before ComOpen (or after ComClose).
  if (!Port().open || Port().outputDropped) return;
  CallerLink& link = Link();
  long budget = kSendBudgetMilliseconds;

  link.RaiseModemControl();

  if (!link.ClearToSend() && !WaitForLine(LineClearToSend, budget)) return;

  if (link.Held() && link.CarrierUp()) {
    // A hold is silence like any other: the idle and time limits end it.
    // Nobody left to wait for, or a stop, and the byte is queued anyway.
    DoorWaitFor hold;
    hold.ready = HoldOver;
    hold.stop = true;
    hold.heldSince = link.HeldSince();
    hold.longestLook = kWaitMilliseconds;
    DoorWait(hold);
  }

  if (link.SendQueueFull() && !WaitForLine(QueueHasRoom, budget)) return;

  link.Queue(b);
}

void ComSendBytes(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (!Port().open || Port().outputDropped) return;
    CallerLink& link = Link();
    // While nothing holds them back the bytes go into the queue together;
    // a byte that must wait takes ComSendByte's way.
    if (link.ClearToSend() && !link.Held() && !link.SendQueueFull()) {
      link.RaiseModemControl();
      const std::size_t queued = link.QueueSome(data + at, bytes.size() - at);
      if (queued > 0) {
        at += queued;
        continue;
      }
    }
    ComSendByte(data[at++]);
  }
}

bool ComCharReady() { return Link().ByteWaiting(); }

std::uint8_t ComReadByte() { return Link().ReadByte(); }

bool ComCarrier() { return Port().open && Link().CarrierUp(); }

void ComFlush() { Link().Flush(); }

void ComDropOutput() { Port().outputDropped = true; }

bool ComOutputHeld() { return Port().open && Link().Held(); }

}  // namespace fm
