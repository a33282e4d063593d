// A small WebSocket client for the web front's tests: one connection to a
// server on 127.0.0.1, binary messages out (masked, as a browser sends
// them), data messages in as one stream of bytes.
#pragma once

#include <string>
#include <string_view>

namespace fm::test {

// The whole answer (status line, headers, body) to a GET of `path`; empty
// when nothing answers.
std::string HttpGet(int port, std::string_view path, int timeoutMilliseconds = 10000);

// A TCP port on 127.0.0.1 that nothing listens on just now.
int FreeLoopbackPort();

class WebSocketClient {
 public:
  WebSocketClient(int port, std::string_view pathAndQuery, int timeoutMilliseconds = 10000);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  bool connected() const { return fd_ >= 0 && upgraded_; }
  // The server ended the connection (a close message or end of stream).
  bool closed() const { return closed_; }

  bool Send(std::string_view bytes);
  // Waits at most `timeoutMilliseconds` for data and gives what arrived
  // (also empty, when nothing did or the connection is closed).
  std::string Receive(int timeoutMilliseconds);
  // Shuts the connection without a close message, as a browser tab that
  // is closed or a lost network does.
  void Drop();

 private:
  bool TakeFrames(std::string& data);
  int fd_ = -1;
  bool upgraded_ = false;
  bool closed_ = false;
  std::string pending_;
};

}  // namespace fm::test
