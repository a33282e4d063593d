// The serial port on the caller link, with a FakeLine as the caller's side.
#include <gtest/gtest.h>

#include <string>

#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "platform/fake/fake_platform.h"
#include "support/door_test.h"

namespace fm {
namespace {

class ComTest : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    platform.ConnectLine();
    // The call starts now: the guards of a held output count from here.
    NoteDoorStart();
  }
  CallerLink& link() { return platform.Link(); }
  std::string ReadAll() {
    std::string got;
    while (ComCharReady()) got.push_back(static_cast<char>(ComReadByte()));
    return got;
  }
  void SendText(std::string_view text) {
    for (char c : text) ComSendByte(static_cast<std::uint8_t>(c));
  }

};

TEST_F(ComTest, OpenRaisesDtrAndRtsAndCloseLeavesDtrUp) {
  for (int port : {1, 2, 3, 4}) {
    SCOPED_TRACE(port);
    platform.line.dtr = platform.line.rts = false;
    ComOpen(port);
    EXPECT_TRUE(platform.line.dtr);
    EXPECT_TRUE(platform.line.rts);

    // Two separate arrivals both get through.
    platform.line.Send("a");
    platform.WaitForInput(10);
    platform.line.Send("b", 10);
    platform.WaitForInput(20);
    EXPECT_EQ(ReadAll(), "ab");

    ComClose();
    EXPECT_TRUE(platform.line.dtr);  // DTR stays up: the modem keeps the call
    EXPECT_FALSE(platform.line.rts);
    platform.ConnectLine();
  }
}

TEST_F(ComTest, OpenIgnoresPortNumbersOutsideOneToFourAndASecondOpen) {
  for (int port : {0, 5, -1}) {
    ComOpen(port);
    EXPECT_FALSE(platform.line.dtr);
    EXPECT_FALSE(ComCarrier());
  }
  ComOpen(1);
  EXPECT_TRUE(ComCarrier());
  platform.line.dtr = false;
  ComOpen(2);  // the port is open already: nothing happens
  EXPECT_FALSE(platform.line.dtr);
}

TEST_F(ComTest, DivisorsAndLineFormatReachTheLine) {
  struct {
    std::int32_t rate;
    std::uint16_t divisor;
  } cases[] = {{2400, 48}, {9600, 12}, {19200, 6}, {38400, 3}, {57600, 2}, {300, 384}};
  ComOpen(1);
  for (const auto& c : cases) {
    ComSetParams(c.rate, 8, 0, 1);
    EXPECT_EQ(platform.line.bitsPerSecond, 115200 / c.divisor) << c.rate;
    EXPECT_EQ(platform.line.dataBits, 8);
    EXPECT_EQ(platform.line.parity, 0);
    EXPECT_EQ(platform.line.stopBits, 1);
  }
  // A rate between two a UART can run at gets the one above it.
  ComSetParams(31250, 8, 0, 1);
  EXPECT_EQ(platform.line.bitsPerSecond, 38400);
}

TEST_F(ComTest, RejectedRateAndFormatChangeNothing) {
  ComOpen(2);
  ComSetBaud(0);
  ComSetLine(9, 0, 1);
  ComSetLine(8, 3, 1);
  ComSetLine(8, 0, 3);
  ComSetLine(4, 0, 1);
  EXPECT_EQ(platform.line.bitsPerSecond, 0);
  EXPECT_EQ(platform.line.dataBits, 0);  // SetLineFormat never called

  ComSetParams(9600, 8, 0, 1);
  ComSetBaud(0);
  ComSetLine(9, 0, 1);
  EXPECT_EQ(platform.line.bitsPerSecond, 9600);
  EXPECT_EQ(platform.line.dataBits, 8);
}

TEST_F(ComTest, LineControlEncodesDataBitsParityAndStopBits) {
  struct {
    int dataBits, parity, stopBits;
  } cases[] = {{8, 0, 1}, {7, 1, 1}, {7, 2, 2}, {5, 0, 2}, {6, 1, 2}};
  ComOpen(1);
  ComSetBaud(2400);
  for (const auto& c : cases) {
    ComSetLine(c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(platform.line.dataBits, c.dataBits);
    EXPECT_EQ(platform.line.parity, c.parity);
    EXPECT_EQ(platform.line.stopBits, c.stopBits);
    EXPECT_EQ(platform.line.bitsPerSecond, 2400);
  }
}

TEST_F(ComTest, RatesAboveTheUartsFastestGetDivisorOne) {
  ComOpen(1);
  ComSetParams(230400, 8, 0, 1);
  EXPECT_EQ(platform.line.bitsPerSecond, 115200);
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
    Session().info.BaudRate = 38400;
    Session().info.MinutesAllowed = c.minutesAllowed;
    ComOpen(1);
    NoteDoorStart(59);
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

// What the caller typed before the door opened the port waits for it, and
// an XOFF among it holds the output that follows.
TEST_F(ComTest, BytesThatArriveBeforeTheOpenAreTakenInAfterIt) {
  platform.line.Send("hi\x13");
  platform.WaitForInput(10);
  EXPECT_FALSE(ComCharReady());
  ComOpen(1);
  EXPECT_EQ(ReadAll(), "hi");
  EXPECT_TRUE(ComOutputHeld());
  platform.line.Send("\x11");
  platform.WaitForInput(10);
  EXPECT_FALSE(ComOutputHeld());
  EXPECT_FALSE(ComCharReady());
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
  link().Attach(&gone);
  ComOpen(1);
  EXPECT_TRUE(ComCarrier());
  SendText("hello");
  platform.Flush();
  EXPECT_FALSE(ComCarrier());
  SendText("more");
  EXPECT_EQ(link().SendQueued(), 0u);  // thrown away, not piling up
  ComClose();
  link().Attach(nullptr);
}

TEST_F(ComTest, NoModemControlOrStatusCallPerByte) {
  ComOpen(1);
  platform.line.dtr = false;  // would be raised again only by a change
  SendText("abcdef");
  EXPECT_FALSE(platform.line.dtr);
}

}  // namespace
}  // namespace fm
