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
#include "platform/platform.h"

namespace fm {

namespace {

constexpr int kSendBudget = 2160;  // tick changes, just under two minutes
// How long one look in a send wait blocks: about one tick.
constexpr int kWaitMilliseconds = 55;
// The rates the line can run at are 115,200 divided by a whole number, as
// on a UART's divisor latch.
constexpr std::int32_t kFastestRate = 115200;

bool portOpen = false;
// The call is ending while the caller holds output: nothing more is sent.
bool outputDropped = false;
// The line's speed and format as last set (0: speed never set; 8N1).
long lineRate = 0;
int lineDataBits = 8, lineParity = 0, lineStopBits = 1;

CallerLink& Link() { return ThePlatform().Link(); }

void ApplyLineFormat() { Link().SetLineFormat(lineRate, lineDataBits, lineParity, lineStopBits); }

// One short wait inside ComSendByte, taking in what arrives meanwhile. A
// sysop key that waits unread would make WaitForInput return at once, so
// then the wait is a plain pause.
void WaitAMoment() {
  Platform& platform = ThePlatform();
  if (platform.KeyPressed()) {
    platform.Delay(kWaitMilliseconds);
    platform.Link().TakeIn();
  } else {
    platform.WaitForInput(kWaitMilliseconds);
  }
}

}  // namespace

void ComOpen(int port) {
  if (portOpen || port < 1 || port > 4) return;
  outputDropped = false;
  Link().Open();
  portOpen = true;
}

void ComClose() {
  if (!portOpen) return;
  portOpen = false;
  // What is still queued goes out before the port is given back.
  Link().Close();
}

void ResetCom() {
  ComClose();
  outputDropped = false;
  lineRate = 0;
  lineDataBits = 8;
  lineParity = 0;
  lineStopBits = 1;
}

void ComSetParams(std::int32_t rate, int dataBits, int parity, int stopBits) {
  if (!portOpen) return;
  ComSetBaud(rate);
  ComSetLine(dataBits, parity, stopBits);
}

void ComSetBaud(std::int32_t rate) {
  // 0 leaves the rate alone; a negative rate is as meaningless. Rates above
  // 115,200 get the fastest, 115,200.
  if (!portOpen || rate <= 0) return;
  std::int32_t divisor = kFastestRate / rate;
  if (divisor < 1) divisor = 1;
  if (divisor > 0xFFFF) divisor = 0xFFFF;
  lineRate = kFastestRate / divisor;
  ApplyLineFormat();
}

void ComSetLine(int dataBits, int parity, int stopBits) {
  if (!portOpen || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || stopBits < 1 || stopBits > 2) return;
  lineDataBits = dataBits;
  lineParity = parity;
  lineStopBits = stopBits;
  ApplyLineFormat();
}

void ComSendByte(std::uint8_t b) {
  // Nothing is there to send through before ComOpen (or after ComClose).
  if (!portOpen || outputDropped) return;
  Platform& platform = ThePlatform();
  CallerLink& link = platform.Link();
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

  link.RaiseModemControl();

  while (!link.ClearToSend()) {
    if (!budgetLeft()) return;
    // Nobody left to wait for, or the call is being ended.
    if (!link.CarrierUp() || platform.StopRequested()) return;
    WaitAMoment();
  }

  while (link.Held() && link.CarrierUp()) {
    if (platform.StopRequested()) break;
    // A hold is silence like any other: the idle and time limits end it.
    DoorGuardHeldOutput(link.HeldSince());
    WaitAMoment();
  }

  while (link.SendQueueFull()) {
    link.Flush();  // the queue is full: it goes out now
    if (!link.SendQueueFull()) break;
    if (!budgetLeft()) return;
    if (!link.CarrierUp() || platform.StopRequested()) return;
    WaitAMoment();
  }

  link.Queue(b);
}

bool ComCharReady() { return Link().ByteWaiting(); }

std::uint8_t ComReadByte() { return Link().ReadByte(); }

bool ComCarrier() { return portOpen && Link().CarrierUp(); }

void ComFlush() { Link().Flush(); }

void ComDropOutput() { outputDropped = true; }

bool ComOutputHeld() { return portOpen && Link().Held(); }

}  // namespace fm
