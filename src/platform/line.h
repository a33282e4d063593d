// The caller's line as a byte stream with modem signals: a serial device,
// a socket, a pipe pair or a pty. The caller link sits on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fm {

class Line {
 public:
  virtual ~Line() = default;
  // A descriptor to poll() for incoming bytes; -1 when there is none.
  virtual int PollFd() const = 0;
  // The bytes waiting now; never blocks. 0 when nothing waits.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
  // Sends everything or reports the peer gone (false).
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
  virtual bool CarrierDetect() = 0;
  virtual bool ClearToSend() = 0;
  virtual void SetModemControl(bool dtr, bool rts) = 0;
  // Speed in bit/s and the line format; ignored where it means nothing.
  virtual void SetLineFormat(long bitsPerSecond, int dataBits, int parity, int stopBits) = 0;
};

// Where the caller is, as the configuration file (line 3) or DOOR32.SYS
// names it.
struct CallerLineSpec {
  enum class Kind { None, Stdio, Descriptor, Tcp, SerialDevice };
  Kind kind = Kind::Stdio;
  int descriptor = -1;   // Kind::Descriptor
  std::string host;      // Kind::Tcp
  int port = 0;          // Kind::Tcp
  std::string path;      // Kind::SerialDevice
  bool telnet = false;   // speak telnet on the line
};

}  // namespace fm
