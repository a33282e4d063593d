#include "support/websocket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace fm::test {

namespace {

// The monotonic clock does not jump when the wall clock is set, so deadlines computed from it
// hold.
long NowMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Gives a connected descriptor that the caller must close, or -1 with nothing left open.
int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  // Small writes go out at once instead of waiting for the peer to acknowledge earlier ones.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// send may take just part of the bytes, so the loop drops what was taken and goes on with the
// rest. MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would end
// the test process.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends what arrives within the time; false at the end of the stream.
bool ReadSome(int fd, std::string& into, int timeoutMilliseconds) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMilliseconds);
  // A timeout or an interrupted poll also counts as true: the stream is still open though nothing
  // was added. Callers must therefore watch their own deadline.
  if (ready <= 0) return true;
  char buffer[65536];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

// The request asks for "Connection: close", so the end of the stream marks the end of the answer.
// The wait is cut into slices of 100 ms to check the deadline between them; when it passes, what
// has arrived so far is returned.
std::string HttpGet(int port, std::string_view path, int timeoutMilliseconds, std::string_view headers) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  std::string answer;
  const std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                              std::string(headers) + "\r\n";
  if (SendAll(fd, request)) {
    const long end = NowMilliseconds() + timeoutMilliseconds;
    while (NowMilliseconds() < end && ReadSome(fd, answer, 100)) {
    }
  }
  close(fd);
  return answer;
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  // The address still holds port 0, which makes the kernel pick an unused port; getsockname then
  // reads back which one. If either call fails the result is -1.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

WebSocketClient::WebSocketClient(int port, std::string_view pathAndQuery, int timeoutMilliseconds,
                                 std::string_view headers) {
  fd_ = ConnectLoopback(port);
  if (fd_ < 0) return;
  const std::string extra = headers == kOwnOrigin ? "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n"
                                                  : std::string(headers);
  const std::string request = "GET " + std::string(pathAndQuery) +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                              extra + "\r\n";
  if (!SendAll(fd_, request)) return;
  const long end = NowMilliseconds() + timeoutMilliseconds;
  std::size_t headerEnd = std::string::npos;
  while ((headerEnd = pending_.find("\r\n\r\n")) == std::string::npos && NowMilliseconds() < end) {
    if (!ReadSome(fd_, pending_, 100)) break;
  }
  // Without a complete header the object stays unconnected with an empty status; the descriptor
  // remains open until Drop or the destructor.
  if (headerEnd == std::string::npos) return;
  upgraded_ = pending_.starts_with("HTTP/1.1 101");
  status_ = pending_.substr(0, pending_.find("\r\n"));
  // Just the header and its blank line go. A server may send its first frames right behind them,
  // and those must stay for the first Receive. The status line is copied before this, since the
  // erase removes it.
  pending_.erase(0, headerEnd + 4);
}

WebSocketClient::~WebSocketClient() { Drop(); }

// May be called repeatedly: the descriptor is closed once and then set to -1, so the destructor
// can follow an explicit Drop.
void WebSocketClient::Drop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  closed_ = true;
}

bool WebSocketClient::Send(std::string_view bytes) { return SendFrame(0x2, bytes); }
bool WebSocketClient::SendText(std::string_view text) { return SendFrame(0x1, text); }

// Builds one final, masked frame. The length takes one of three forms: below 126 it sits in the
// second byte, below 65536 the marker 126 and two bytes follow, otherwise 127 and eight bytes,
// high byte first. For 300 bytes that is 0xFE 0x01 0x2C, the 0x80 bit of the first saying that a
// mask follows.
bool WebSocketClient::SendFrame(int opcode, std::string_view bytes) {
  if (!connected() || closed_) return false;
  static std::mt19937 random{std::random_device{}()};
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);  // FIN
  if (bytes.size() < 126) {
    frame += static_cast<char>(0x80 | bytes.size());
  } else if (bytes.size() < 65536) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>((bytes.size() >> 8) & 0xFF);
    frame += static_cast<char>(bytes.size() & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((bytes.size() >> shift) & 0xFF);
  }
  char mask[4];
  for (char& m : mask) m = static_cast<char>(random() & 0xFF);
  frame.append(mask, 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) frame += static_cast<char>(bytes[i] ^ mask[i % 4]);
  return SendAll(fd_, frame);
}

// Uses the eight-byte length form whatever `length` is, and sends no payload, so a test can
// announce more than it delivers. The payload can follow through SendRaw unmasked, because the
// mask is zero.
bool WebSocketClient::SendFrameHeader(int opcode, std::uint64_t length) {
  if (!connected() || closed_) return false;
  std::string header;
  header += static_cast<char>(0x80 | opcode);
  header += static_cast<char>(0x80 | 127);
  for (int shift = 56; shift >= 0; shift -= 8) header += static_cast<char>((length >> shift) & 0xFF);
  header.append(4, '\0');  // a mask of zeros leaves the bytes as they are
  return SendAll(fd_, header);
}

// Needs an open socket but no completed upgrade, unlike SendFrame.
bool WebSocketClient::SendRaw(std::string_view bytes) { return fd_ >= 0 && SendAll(fd_, bytes); }

// Takes the whole frames at the front of what arrived; data frames add
// their payload to `data`.
bool WebSocketClient::TakeFrames(std::string& data) {
  for (;;) {
    // Each early `return true` leaves an incomplete frame untouched in `pending_`; the next call
    // parses it again from its first byte once more has arrived.
    if (pending_.size() < 2) return true;
    const auto byte = [this](std::size_t i) { return static_cast<std::uint8_t>(pending_[i]); };
    const int opcode = byte(0) & 0x0F;
    const bool masked = byte(1) & 0x80;
    std::uint64_t length = byte(1) & 0x7F;
    std::size_t at = 2;
    if (length == 126) {
      if (pending_.size() < 4) return true;
      length = (std::uint64_t{byte(2)} << 8) | byte(3);
      at = 4;
    } else if (length == 127) {
      if (pending_.size() < 10) return true;
      length = 0;
      for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
      at = 10;
    }
    // `at` now points at the payload, so the mask, when there is one, is the four bytes just
    // before it.
    if (masked) at += 4;
    if (pending_.size() < at + length) return true;
    std::string payload = pending_.substr(at, static_cast<std::size_t>(length));
    if (masked) {
      for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ pending_[at - 4 + i % 4]);
    }
    // The frame may go only now, as unmasking still read the mask from `pending_`.
    pending_.erase(0, at + static_cast<std::size_t>(length));
    if (opcode == 0x8) {  // close
      if (payload.size() >= 2) {
        // The code is two bytes, high byte first: 0x03 0xE8 gives 1000. A close without a payload
        // leaves `closeCode_` at 0.
        closeCode_ = (static_cast<std::uint8_t>(payload[0]) << 8) | static_cast<std::uint8_t>(payload[1]);
        closeReason_ = payload.substr(2);
      }
      return false;
    }
    if (opcode == 0x9) {              // ping: pong with the same payload
      std::string pong;
      pong += static_cast<char>(0x8A);
      // Control frames carry at most 125 bytes, so the one-byte length form is enough. The zero
      // mask lets the payload be appended unchanged.
      pong += static_cast<char>(0x80 | (payload.size() & 0x7F));
      pong.append(4, '\0');
      pong += payload;
      // Opcodes 0 to 2 are continuation, text and binary, so the parts of a fragmented message
      // join in order and message borders are lost. Other opcodes are dropped.
      SendAll(fd_, pong);
    } else if (opcode <= 0x2) {
      data += payload;
    }
  }
}

std::string WebSocketClient::Receive(int timeoutMilliseconds) {
  std::string data;
  if (fd_ < 0) return data;
  // Frames left from the handshake or an earlier read are served first, without waiting on the
  // socket.
  if (!TakeFrames(data)) {
    Drop();
    return data;
  }
  if (!data.empty()) return data;
  const long end = NowMilliseconds() + timeoutMilliseconds;
  // The body runs at least once, so a timeout of 0 still collects what is already there. A ping or
  // half a frame leaves `data` empty and the wait goes on with the time that is left.
  do {
    const long left = end - NowMilliseconds();
    if (!ReadSome(fd_, pending_, static_cast<int>(left > 0 ? left : 0))) {
      TakeFrames(data);
      Drop();
      return data;
    }
    if (!TakeFrames(data)) {
      Drop();
      return data;
    }
  } while (data.empty() && NowMilliseconds() < end);
  return data;
}

}  // namespace fm::test
