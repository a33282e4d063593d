// The serial driver on the emulated UART and interrupt controllers, with a
// FakeLine as the caller's side.
#include <gtest/gtest.h>

#include <string>

#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "platform/fake/fake_platform.h"
#include "support/door_test.h"

namespace fm {
namespace {

void SentinelHandler() {}

class ComTest : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    platform.ConnectLine();
    // The call starts now: the guards of a held output count from here.
    SetDoorStartTime(platform.Now().SecondsSinceMidnight());
  }
  PcPorts& ports() { return platform.Ports(); }
  std::string ReadAll() {
    std::string got;
    while (ComCharReady()) got.push_back(static_cast<char>(ComReadByte()));
    return got;
  }
  void SendText(std::string_view text) {
    for (char c : text) ComSendByte(static_cast<std::uint8_t>(c));
  }

};

struct IrqCase {
  int port;
  int nonstandardIrq;
  std::uint16_t base;
  int vector;
  std::uint8_t maskBit;
  bool secondController;
};

class ComIrqTest : public ComTest, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(ComIrqTest, OpenProgramsUartAndControllerAndCloseGivesThePortBack) {
  const IrqCase& c = GetParam();
  doorInfo.NonstandardIrq = static_cast<std::int16_t>(c.nonstandardIrq);
  ports().SetVector(c.vector, SentinelHandler);
  std::uint8_t masterBefore = ports().In(0x21), slaveBefore = ports().In(0xA1);

  ComOpen(c.port);

  EXPECT_EQ(ports().GetVector(c.vector), &ComReceiveInterrupt);
  auto uart = ports().Uart(c.base);
  EXPECT_EQ(uart.ier, 0x01);
  EXPECT_EQ(uart.mcr & 0x0B, 0x0B);
  EXPECT_EQ(uart.fcr, 0xC1);
  std::uint16_t maskPort = c.secondController ? 0xA1 : 0x21;
  std::uint8_t before = c.secondController ? slaveBefore : masterBefore;
  EXPECT_EQ(ports().In(maskPort), before & ~c.maskBit);
  EXPECT_EQ(ports().In(c.secondController ? 0x21 : 0xA1), c.secondController ? masterBefore : slaveBefore);
  EXPECT_TRUE(platform.line.dtr);
  EXPECT_TRUE(platform.line.rts);

  // Two separate arrivals: the second only gets through when the first
  // interrupt was acknowledged on every controller it went through.
  platform.line.Send("a");
  platform.WaitForInput(10);
  platform.line.Send("b", 10);
  platform.WaitForInput(20);
  EXPECT_EQ(ReadAll(), "ab");
  EXPECT_EQ(ports().InterruptsRaised(), 2);
  EXPECT_EQ(ports().EndOfInterruptCount(0), 2);
  EXPECT_EQ(ports().EndOfInterruptCount(1), c.secondController ? 2 : 0);

  ComClose();
  EXPECT_EQ(ports().GetVector(c.vector), &SentinelHandler);
  EXPECT_EQ(ports().In(0x21), masterBefore);
  EXPECT_EQ(ports().In(0xA1), slaveBefore);
  uart = ports().Uart(c.base);
  EXPECT_EQ(uart.ier, 0);
  EXPECT_EQ(uart.fcr, 0);
  EXPECT_EQ(uart.mcr & 0x0B, 0x01);  // DTR stays up: the modem keeps the call
  EXPECT_TRUE(platform.line.dtr);
  EXPECT_FALSE(platform.line.rts);
}

INSTANTIATE_TEST_SUITE_P(PortTable, ComIrqTest,
                         ::testing::Values(IrqCase{1, 0, 0x3F8, 0x0C, 0x10, false},
                                           IrqCase{2, 0, 0x2F8, 0x0B, 0x08, false},
                                           IrqCase{3, 0, 0x3E8, 0x0C, 0x10, false},
                                           IrqCase{4, 0, 0x2E8, 0x0B, 0x08, false},
                                           IrqCase{2, 5, 0x2F8, 0x0D, 0x20, false},
                                           IrqCase{1, 10, 0x3F8, 0x72, 0x04, true},
                                           IrqCase{4, 15, 0x2E8, 0x77, 0x80, true}));

TEST_F(ComTest, OpenIgnoresPortNumbersOutsideOneToFourAndASecondOpen) {
  for (int port : {0, 5, -1}) {
    ComOpen(port);
    EXPECT_EQ(ports().GetVector(0x0C), nullptr);
    EXPECT_EQ(ports().GetVector(0x0B), nullptr);
    EXPECT_FALSE(ComCarrier());
  }
  ComOpen(1);
  ComOpen(2);
  EXPECT_EQ(ports().GetVector(0x0C), &ComReceiveInterrupt);
  EXPECT_EQ(ports().GetVector(0x0B), nullptr);
}

TEST_F(ComTest, DivisorsAndLineFormatReachTheLine) {
  struct {
    std::int32_t rate;
    std::uint16_t divisor;
  } cases[] = {{2400, 48}, {9600, 12}, {19200, 6}, {38400, 3}, {57600, 2}, {300, 384}};
  ComOpen(1);
  for (const auto& c : cases) {
    ComSetParams(c.rate, 8, 0, 1);
    auto uart = ports().Uart(0x3F8);
    EXPECT_EQ(uart.divisor, c.divisor) << c.rate;
    EXPECT_EQ(uart.lcr, 0x03) << c.rate;
    EXPECT_EQ(platform.line.bitsPerSecond, 115200 / c.divisor) << c.rate;
    EXPECT_EQ(platform.line.dataBits, 8);
    EXPECT_EQ(platform.line.parity, 0);
    EXPECT_EQ(platform.line.stopBits, 1);
  }
  // Read back through the divisor latch, as a driver would.
  ports().Out(0x3FB, 0x83);
  EXPECT_EQ(ports().In(0x3F8), 384 & 0xFF);
  EXPECT_EQ(ports().In(0x3F9), 384 >> 8);
  ports().Out(0x3FB, 0x03);
}

TEST_F(ComTest, RejectedRateAndFormatChangeNothing) {
  ComOpen(2);
  ComSetBaud(0);
  ComSetLine(9, 0, 1);
  ComSetLine(8, 3, 1);
  ComSetLine(8, 0, 3);
  ComSetLine(4, 0, 1);
  EXPECT_EQ(ports().Uart(0x2F8).divisor, 0);
  EXPECT_EQ(platform.line.bitsPerSecond, 0);
  EXPECT_EQ(platform.line.dataBits, 0);  // SetLineFormat never called

  ComSetParams(9600, 8, 0, 1);
  ComSetBaud(0);
  ComSetLine(9, 0, 1);
  EXPECT_EQ(ports().Uart(0x2F8).divisor, 12);
  EXPECT_EQ(ports().Uart(0x2F8).lcr, 0x03);
  EXPECT_EQ(platform.line.bitsPerSecond, 9600);
  EXPECT_EQ(platform.line.dataBits, 8);
}

TEST_F(ComTest, LineControlEncodesDataBitsParityAndStopBits) {
  struct {
    int dataBits, parity, stopBits;
    std::uint8_t lcr;
  } cases[] = {{8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {7, 2, 2, 0x0E}, {5, 0, 2, 0x04}, {6, 1, 2, 0x1D}};
  ComOpen(1);
  ComSetBaud(2400);
  for (const auto& c : cases) {
    ComSetLine(c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(ports().Uart(0x3F8).lcr, c.lcr);
    EXPECT_EQ(platform.line.dataBits, c.dataBits);
    EXPECT_EQ(platform.line.parity, c.parity);
    EXPECT_EQ(platform.line.stopBits, c.stopBits);
    EXPECT_EQ(platform.line.bitsPerSecond, 2400);
  }
}

TEST_F(ComTest, RatesAboveTheUartsFastestGetDivisorOne) {
  ComOpen(1);
  ComSetParams(230400, 8, 0, 1);
  EXPECT_EQ(ports().Uart(0x3F8).divisor, 1);
  EXPECT_EQ(platform.line.bitsPerSecond, 115200);
}

TEST_F(ComTest, FifoLevels) {
  struct {
    int level;
    std::uint8_t fcr;
  } cases[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}, {0, 0x00}, {2, 0x00}, {16, 0x00}};
  ComOpen(3);
  for (const auto& c : cases) {
    ComSetFifo(c.level);
    EXPECT_EQ(ports().Uart(0x3E8).fcr, c.fcr) << c.level;
  }
}

TEST_F(ComTest, XonAndXoffNeverReachTheProgram) {
  ComOpen(1);
  platform.line.Send("A\x13" "B\x11" "C");
  platform.WaitForInput(10);
  EXPECT_EQ(ReadAll(), "ABC");
  EXPECT_EQ(ComReadByte(), 255);  // empty ring
}

TEST_F(ComTest, XoffHoldsQueuedOutputUntilTheNextByteArrives) {
  ComOpen(1);
  SendText("ab");
  platform.line.Send("\x13");
  platform.Flush();  // the XOFF is on the line before the queue goes out
  platform.WaitForInput(100);
  platform.Delay(500);
  EXPECT_EQ(platform.line.sent, "");

  platform.line.Send("k", 1000);
  platform.WaitForInput(5000);  // takes the k in; output may go again
  platform.Flush();
  EXPECT_EQ(platform.line.sent, "ab");
  EXPECT_EQ(ReadAll(), "k");

  // XON ends a pause too, and is not delivered either.
  SendText("c");
  platform.line.Send("\x13");
  platform.Flush();
  EXPECT_EQ(platform.line.sent, "ab");
  platform.line.Send("\x11", 200);
  platform.WaitForInput(1000);
  platform.Flush();
  EXPECT_EQ(platform.line.sent, "abc");
  EXPECT_FALSE(ComCharReady());
}

// Ctrl-S and then silence: the hold ends with the call at the idle limit,
// or when the time is used up, as any silence would.
TEST_F(ComTest, AHoldWithoutEndEndsTheCallAtTheIdleOrTimeLimit) {
  const struct {
    std::int16_t minutesAllowed;
    long atLeastSeconds;
    long atMostSeconds;
    const char* message;
  } cases[] = {
      {60, 180, 182, "Keyboard input time has expired!"},
      {2, 60, 121, "Sorry, your time has expired!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    doorInfo.BaudRate = 38400;
    doorInfo.MinutesAllowed = c.minutesAllowed;
    ComOpen(1);
    SetDoorStartTime(platform.Now().SecondsSinceMidnight() - 59);
    platform.line.sent.clear();
    platform.line.Send("\x13");
    platform.WaitForInput(10);
    const long start = platform.clockMilliseconds;
    bool ended = false;
    try {
      for (int i = 0; i < 100000; ++i) ComSendByte('z');
    } catch (const ProgramEnd& end) {
      ended = true;
      EXPECT_EQ(end.exitCode, 0);
      EXPECT_FALSE(end.runTimeError);
    }
    EXPECT_TRUE(ended);
    const long seconds = (platform.clockMilliseconds - start) / 1000;
    EXPECT_GE(seconds, c.atLeastSeconds);
    EXPECT_LE(seconds, c.atMostSeconds);
    std::string screen;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column)
        screen += static_cast<char>(platform.Screen().At(column, row).character);
    }
    EXPECT_NE(screen.find(c.message), std::string::npos);
    ComClose();
    EXPECT_EQ(platform.line.sent.find(c.message), std::string::npos);
    platform.line.Send("\x11");
    platform.WaitForInput(10);
  }
}

TEST_F(ComTest, SendWhilePausedWaitsForTheCallersNextByte) {
  ComOpen(1);
  platform.line.Send("\x13");
  platform.WaitForInput(10);
  long start = platform.clockMilliseconds;
  platform.line.Send("\x11", 3000);
  ComSendByte('z');
  EXPECT_GE(platform.clockMilliseconds - start, 3000);
  platform.Flush();
  EXPECT_EQ(platform.line.sent, "z");
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComTest, PausedSendEndsWhenTheCarrierDrops) {
  ComOpen(1);
  platform.line.Send("\x13");
  platform.WaitForInput(10);
  platform.line.carrier = false;
  ComSendByte('z');  // returns instead of waiting for ever
  EXPECT_FALSE(ComCarrier());
}

TEST_F(ComTest, WithCtsLowEachByteIsGivenUpAfterItsBudget) {
  ComOpen(1);
  platform.line.clearToSend = false;
  for (int i = 0; i < 2; ++i) {
    std::uint16_t before = platform.Ticks();
    ComSendByte('x');
    auto changes = static_cast<std::uint16_t>(platform.Ticks() - before);
    EXPECT_GE(changes, 2160);
    EXPECT_LE(changes, 2170);
  }
  platform.Flush();
  EXPECT_EQ(platform.line.sent, "");
  platform.line.clearToSend = true;
  ComSendByte('y');
  platform.Flush();
  EXPECT_EQ(platform.line.sent, "y");
}

TEST_F(ComTest, CtsWaitEndsAtOnceWhenTheCarrierIsGone) {
  ComOpen(1);
  platform.line.clearToSend = false;
  platform.line.carrier = false;
  std::uint16_t before = platform.Ticks();
  ComSendByte('x');
  EXPECT_LT(static_cast<std::uint16_t>(platform.Ticks() - before), 2);
}

TEST_F(ComTest, FullRingDropsTheNewByteAndKeepsTheWaitingOnes) {
  ComOpen(1);
  std::string waiting;
  for (int i = 0; i < 1023; ++i) waiting.push_back(static_cast<char>('a' + i % 26));
  platform.line.Send(waiting);
  platform.WaitForInput(10);
  platform.line.Send("XY");
  platform.WaitForInput(10);
  EXPECT_EQ(ReadAll(), waiting);
  platform.line.Send("Z");
  platform.WaitForInput(10);
  EXPECT_EQ(ReadAll(), "Z");
}

TEST_F(ComTest, OutputIsQueuedAndFlushedInFewWrites) {
  ComOpen(1);
  std::string screen(6000, '.');
  SendText(screen);
  EXPECT_EQ(platform.line.writeCalls, 1);  // the queue filled once
  platform.Flush();
  EXPECT_EQ(platform.line.sent, screen);
  EXPECT_EQ(platform.line.writeCalls, 2);
  platform.Flush();
  EXPECT_EQ(platform.line.writeCalls, 2);  // nothing left: no write
}

TEST_F(ComTest, ClosingSendsWhatIsStillQueued) {
  ComOpen(1);
  SendText("bye");
  ComClose();
  EXPECT_EQ(platform.line.sent, "bye");
}

// A line whose peer has gone although nothing said so yet.
class VanishedPeerLine : public Line {
 public:
  int PollFd() const override { return -1; }
  std::size_t Read(std::uint8_t*, std::size_t) override { return 0; }
  bool Write(const std::uint8_t*, std::size_t) override { return false; }
  bool CarrierDetect() override { return true; }
  bool ClearToSend() override { return true; }
  void SetModemControl(bool, bool) override {}
  void SetLineFormat(long, int, int, int) override {}
};

TEST_F(ComTest, AFailedWriteIsCarrierLossFromThenOn) {
  VanishedPeerLine gone;
  ports().AttachLine(&gone);
  ComOpen(1);
  EXPECT_TRUE(ComCarrier());
  SendText("hello");
  platform.Flush();
  EXPECT_FALSE(ComCarrier());
  SendText("more");
  EXPECT_EQ(ports().TransmitQueued(), 0u);  // thrown away, not piling up
  ComClose();
  ports().AttachLine(nullptr);
}

TEST_F(ComTest, NoModemControlOrStatusCallPerByte) {
  ComOpen(1);
  platform.line.dtr = false;  // would be raised again only by a change
  SendText("abcdef");
  EXPECT_FALSE(platform.line.dtr);
}

}  // namespace
}  // namespace fm
