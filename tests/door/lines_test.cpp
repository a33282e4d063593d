// The caller's lines on real descriptors: sockets, a pty, TCP, and the
// telnet filter over a socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "door/caller_line.h"
#include "platform/posix/lines.h"

namespace fm {
namespace {

using Bytes = std::string;
using namespace std::string_literals;

// Everything the peer has sent within a short while.
Bytes Drain(Line& line, int settleMilliseconds = 50) {
  Bytes got;
  std::uint8_t buffer[512];
  for (int quiet = 0; quiet < 2;) {
    pollfd p{line.PollFd(), POLLIN, 0};
    if (line.PollFd() < 0 || poll(&p, 1, settleMilliseconds) <= 0) {
      ++quiet;
      continue;
    }
    std::size_t n = line.Read(buffer, sizeof buffer);
    got.append(reinterpret_cast<char*>(buffer), n);
    if (n == 0 && !line.CarrierDetect()) break;
  }
  return got;
}

Bytes ReadPeer(int fd, int settleMilliseconds = 100) {
  Bytes got;
  char buffer[512];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, settleMilliseconds) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void WritePeer(int fd, const Bytes& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

bool Write(Line& line, const Bytes& bytes) {
  return line.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

CallerLineSpec DescriptorSpec(int fd, bool telnet = false) {
  CallerLineSpec spec;
  spec.kind = CallerLineSpec::Kind::Descriptor;
  spec.descriptor = fd;
  spec.telnet = telnet;
  return spec;
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int peer() const { return fds_[0]; }
  int door() const { return fds_[1]; }
  void ClosePeer() {
    close(fds_[0]);
    fds_[0] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(SocketLineTest, InheritedSocketCarriesBothWaysAndStaysOpen) {
  std::string error;
  auto line = OpenLine(DescriptorSpec(door()), error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->PollFd(), door());
  EXPECT_TRUE(line->CarrierDetect());
  EXPECT_TRUE(line->ClearToSend());
  std::uint8_t buffer[16];
  EXPECT_EQ(line->Read(buffer, sizeof buffer), 0u);  // nothing waits: no blocking
  WritePeer(peer(), "keys\r");
  EXPECT_EQ(Drain(*line), "keys\r");
  EXPECT_TRUE(Write(*line, "screen\xff"));
  EXPECT_EQ(ReadPeer(peer()), "screen\xff");
  line.reset();
  EXPECT_TRUE(DescriptorIsOpen(door()));  // the BBS's descriptor
}

TEST_F(SocketLineTest, ClosedPeerIsCarrierLossAndAWriteDoesNotKill) {
  std::string error;
  auto line = OpenLine(DescriptorSpec(door()), error);
  ASSERT_TRUE(line) << error;
  WritePeer(peer(), "x");
  ClosePeer();
  EXPECT_EQ(Drain(*line), "x");  // what was sent before the hang-up still arrives
  EXPECT_FALSE(line->CarrierDetect());
  EXPECT_EQ(line->PollFd(), -1);  // nothing left to wake a wait
  EXPECT_FALSE(Write(*line, "after"));
}

TEST_F(SocketLineTest, WriteToAVanishedPeerIsCarrierLoss) {
  std::string error;
  auto line = OpenLine(DescriptorSpec(door()), error);
  ASSERT_TRUE(line) << error;
  ClosePeer();
  EXPECT_FALSE(Write(*line, "hello"));
  EXPECT_FALSE(line->CarrierDetect());
}

TEST_F(SocketLineTest, TelnetOptionsAreAnsweredAndNeverReachTheDoor) {
  std::string error;
  auto line = OpenLine(DescriptorSpec(door(), true), error);
  ASSERT_TRUE(line) << error;
  // The door offers echo and no go-aheads at once.
  EXPECT_EQ(ReadPeer(peer()), "\xff\xfb\x01\xff\xfb\x03");
  // DO ECHO and DO SGA take the offers (no answer needed); DO TTYPE
  // refused; WILL NAWS refused; a subnegotiation, NOP and IAC IAC (data
  // 255) in between.
  WritePeer(peer(),
            "a\xff\xfd\x01"
            "b\xff\xfd\x03\xff\xfd\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
            "c\xff\xf1\xff\xff"
            "d\r\n"
            "e\r\x00"
            "f\r"s);
  EXPECT_EQ(Drain(*line), "abc\xff" "d\re\rf\r");
  EXPECT_EQ(ReadPeer(peer()), "\xff\xfc\x18\xff\xfe\x1f");
  // The same requests again change nothing, so nothing is answered.
  WritePeer(peer(), "\xff\xfd\x01\xff\xfb\x1f" "g");
  EXPECT_EQ(Drain(*line), "g");
  EXPECT_EQ(ReadPeer(peer(), 50), "");
  // Data 255 goes out doubled, in one piece with the rest.
  EXPECT_TRUE(Write(*line, "x\xffy"));
  EXPECT_EQ(ReadPeer(peer()), "x\xff\xffy");
}

TEST_F(SocketLineTest, TelnetSequencesSplitAcrossReads) {
  std::string error;
  auto line = OpenLine(DescriptorSpec(door(), true), error);
  ASSERT_TRUE(line) << error;
  const Bytes pieces[] = {"a\xff", "\xfd", "\x01" "b\r", "\0c"s, "\xff\xfa\x18", "\x01\xff", "\xf0" "d"};
  Bytes got;
  for (const Bytes& piece : pieces) {
    WritePeer(peer(), piece);
    got += Drain(*line, 20);
  }
  EXPECT_EQ(got, "ab\rcd");
  EXPECT_EQ(ReadPeer(peer()), "\xff\xfb\x01\xff\xfb\x03");  // the offers alone
}

TEST_F(SocketLineTest, TelnetOffersRefusedAndAskedForAgainNeverLoop) {
  std::string error;
  auto line = OpenLine(DescriptorSpec(door(), true), error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(ReadPeer(peer()), "\xff\xfb\x01\xff\xfb\x03");
  const struct {
    Bytes peerSends;
    Bytes doorAnswers;
  } steps[] = {
      {"\xff\xfe\x01", ""},            // DONT ECHO refuses the offer: nothing to answer
      {"\xff\xfe\x01", ""},            // said again: still nothing
      {"\xff\xfd\x01", "\xff\xfb\x01"},  // DO ECHO later: WILL ECHO, once
      {"\xff\xfd\x01", ""},
      {"\xff\xfd\x03", ""},            // DO SGA takes the offer
      {"\xff\xfe\x03", "\xff\xfc\x03"},  // DONT SGA after that: WONT SGA
  };
  for (const auto& step : steps) {
    WritePeer(peer(), step.peerSends + "k");
    EXPECT_EQ(Drain(*line, 20), "k");
    EXPECT_EQ(ReadPeer(peer(), 50), step.doorAnswers);
  }
}

TEST(LineTest, ClosedDescriptorIsRefused) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  std::string error;
  EXPECT_FALSE(OpenLine(DescriptorSpec(fds[0]), error));
  EXPECT_NE(error.find("not open"), std::string::npos) << error;
  EXPECT_FALSE(DescriptorIsOpen(fds[0]));
  EXPECT_FALSE(DescriptorIsOpen(-1));
}

TEST(LineTest, NoCallerOpensNothing) {
  CallerLineSpec spec;
  spec.kind = CallerLineSpec::Kind::None;
  std::string error = "old";
  EXPECT_FALSE(OpenLine(spec, error));
  EXPECT_EQ(error, "");
}

TEST(LineTest, PtyIsRawForTheCallAndGivenBackAfterwards) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  int flagsBefore = fcntl(slave, F_GETFL);

  std::string error;
  auto line = OpenLine(DescriptorSpec(slave), error);
  ASSERT_TRUE(line) << error;
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(during.c_oflag & OPOST);
  WritePeer(master, "k\r\x13");  // arrives as typed, XOFF included
  EXPECT_EQ(Drain(*line), "k\r\x13");
  EXPECT_TRUE(Write(*line, "\r\n"));
  EXPECT_EQ(ReadPeer(master), "\r\n");

  line.reset();
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);

  // The other side going away is carrier loss.
  auto again = OpenLine(DescriptorSpec(slave), error);
  ASSERT_TRUE(again);
  close(master);
  Drain(*again);
  EXPECT_FALSE(again->CarrierDetect());
  again.reset();
  close(slave);
}

TEST(LineTest, DevicePathMustBeATerminal) {
  CallerLineSpec spec;
  spec.kind = CallerLineSpec::Kind::SerialDevice;
  std::string error;
  spec.path = "/dev/null";
  EXPECT_FALSE(OpenLine(spec, error));
  EXPECT_NE(error.find("/dev/null"), std::string::npos);
  spec.path = "/nonexistent/ttyS9";
  EXPECT_FALSE(OpenLine(spec, error));
  EXPECT_NE(error.find("/nonexistent/ttyS9"), std::string::npos);
}

TEST(LineTest, DevicePathWithoutModemLinesIsARawTerminalLine) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  CallerLineSpec spec = CallerLineFromConfig(ptsname(master));
  ASSERT_EQ(spec.kind, CallerLineSpec::Kind::SerialDevice);
  std::string error;
  auto line = OpenLine(spec, error);
  ASSERT_TRUE(line) << error;
  EXPECT_TRUE(line->CarrierDetect());
  EXPECT_TRUE(line->ClearToSend());
  line->SetModemControl(true, false);  // nothing to set on a pty
  line->SetLineFormat(2400, 8, 0, 1);  // nor a speed
  WritePeer(master, "\r\x11");
  EXPECT_EQ(Drain(*line), "\r\x11");
  EXPECT_TRUE(Write(*line, "ok\n"));
  EXPECT_EQ(ReadPeer(master), "ok\n");  // no CR added: raw output
  line.reset();
  close(master);
}

class TcpLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  void TearDown() override { close(listener_); }
  int listener_ = -1;
  int port_ = 0;
};

TEST_F(TcpLineTest, ConnectsToTheDoorServerAndClosesTheConnectionAtTheEnd) {
  CallerLineSpec spec = CallerLineFromConfig("tcp:127.0.0.1:" + std::to_string(port_));
  ASSERT_EQ(spec.kind, CallerLineSpec::Kind::Tcp);
  std::string error;
  auto line = OpenLine(spec, error);
  ASSERT_TRUE(line) << error;
  int server = accept(listener_, nullptr, nullptr);
  ASSERT_GE(server, 0);
  WritePeer(server, "hi");
  EXPECT_EQ(Drain(*line), "hi");
  EXPECT_TRUE(Write(*line, "there"));
  EXPECT_EQ(ReadPeer(server), "there");
  line.reset();
  char byte;
  EXPECT_EQ(read(server, &byte, 1), 0);  // the door hung up its side
  close(server);
}

TEST_F(TcpLineTest, RefusedConnectionIsReported) {
  close(listener_);
  listener_ = socket(AF_INET, SOCK_STREAM, 0);  // nobody listens on port_ now
  CallerLineSpec spec;
  spec.kind = CallerLineSpec::Kind::Tcp;
  spec.host = "127.0.0.1";
  spec.port = port_;
  std::string error;
  EXPECT_FALSE(OpenLine(spec, error));
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port_)), std::string::npos) << error;
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

// Descriptors the door opened itself after noting what it inherited are
// never taken for the caller's line; inherited ones still are.
TEST(LineTest, OnlyInheritedDescriptorsAreTheCallersLine) {
  const int inherited = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(inherited, 0);
  NoteInheritedDescriptors();
  int own[2];
  ASSERT_EQ(pipe2(own, O_CLOEXEC), 0);
  EXPECT_TRUE(DescriptorIsOpen(inherited));
  EXPECT_FALSE(DescriptorIsOpen(own[0]));
  EXPECT_FALSE(DescriptorIsOpen(own[1]));
  CallerLineSpec spec;
  spec.kind = CallerLineSpec::Kind::Descriptor;
  spec.descriptor = own[0];
  std::string error;
  EXPECT_EQ(OpenLine(spec, error), nullptr);
  EXPECT_EQ(error, "descriptor " + std::to_string(own[0]) + " is not open");
  close(own[0]);
  close(own[1]);
  close(inherited);
  EXPECT_FALSE(DescriptorIsOpen(inherited));
  ForgetInheritedDescriptors();
}

}  // namespace
}  // namespace fm
