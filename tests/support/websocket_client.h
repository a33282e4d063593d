// A small WebSocket client for the web front's tests: one connection to a
// server on 127.0.0.1, text and binary messages out (masked, as a browser
// sends them), data messages in as one stream of bytes, the close's code
// and reason kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fm::test {

// The whole answer (status line, headers, body) to a GET of `path`, with
// `headers` (lines each ending in \r\n) besides the fixed ones; empty when
// nothing answers.
std::string HttpGet(int port, std::string_view path, int timeoutMilliseconds = 10000, std::string_view headers = "");

// A TCP port on 127.0.0.1 that nothing listens on just now.
int FreeLoopbackPort();

class WebSocketClient {
 public:
  // `headers`: lines of the handshake besides the fixed ones, each ending
  // in \r\n; by default an Origin of the server's own page.
  WebSocketClient(int port, std::string_view pathAndQuery, int timeoutMilliseconds = 10000,
                  std::string_view headers = kOwnOrigin);
  static constexpr std::string_view kOwnOrigin = "own origin";
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  bool connected() const { return fd_ >= 0 && upgraded_; }
  // The server ended the connection (a close message or end of stream).
  bool closed() const { return closed_; }

  // The status line of the server's answer to the handshake.
  const std::string& status() const { return status_; }
  // The close message's code (0: none came) and reason.
  int closeCode() const { return closeCode_; }
  const std::string& closeReason() const { return closeReason_; }

  bool Send(std::string_view bytes);
  bool SendText(std::string_view text);
  // A frame's header alone, claiming `length` bytes, and bytes as they are.
  bool SendFrameHeader(int opcode, std::uint64_t length);
  bool SendRaw(std::string_view bytes);
  // Waits at most `timeoutMilliseconds` for data and gives what arrived
  // (also empty, when nothing did or the connection is closed).
  std::string Receive(int timeoutMilliseconds);
  // Shuts the connection without a close message, as a browser tab that
  // is closed or a lost network does.
  void Drop();

 private:
  bool TakeFrames(std::string& data);
  bool SendFrame(int opcode, std::string_view bytes);
  int fd_ = -1;
  std::string status_;
  int closeCode_ = 0;
  std::string closeReason_;
  bool upgraded_ = false;
  bool closed_ = false;
  std::string pending_;
};

}  // namespace fm::test
