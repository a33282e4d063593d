#include "platform/windows/windows_lines.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/windows/win32_text.h"
#include "platform/posix/lines.h"
#include "platform/telnet_line.h"

namespace fm {

namespace {

constexpr std::size_t kReadChunk = 4096;
// What the reader may hold before the door takes it.
constexpr std::size_t kReadLimit = 1 << 16;

enum class Transport { Socket, Serial, File };

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Whether the handle is a socket of this process's Winsock.
bool IsSocket(HANDLE handle) {
  if (!StartWinsock()) return false;
  int type = 0;
  int size = sizeof type;
  if (getsockopt(reinterpret_cast<SOCKET>(handle), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0)
    return true;
  // Wine answers WSAENOTSOCK for an inherited socket; its name tells.
  return GetFileType(handle) == FILE_TYPE_PIPE && WSAGetLastError() == WSAENOTSOCK &&
         GetNamedPipeInfo(handle, nullptr, nullptr, nullptr, nullptr) == 0;
}

class ThreadedLine final : public Line {
 public:
  ThreadedLine(HANDLE handle, Transport transport, bool owned)
      : handle_(handle), transport_(transport), owned_(owned) {
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reader_ = CreateThread(nullptr, 0, &ThreadedLine::ReaderMain, this, 0, nullptr);
  }
  ~ThreadedLine() override {
    stopping_ = true;
    // The reader is blocked in a read of a handle the BBS keeps: cancel
    // the read; a reader that stays blocked is left to the process's end.
    if (reader_ != nullptr) {
      CancelSynchronousIo(reader_);
      // A read that no cancel reaches (Wine's recv on an inherited socket)
      // holds nothing but its own stack: the thread goes with the line.
      if (WaitForSingleObject(reader_, 100) != WAIT_OBJECT_0) TerminateThread(reader_, 0);
      CloseHandle(reader_);
    }
    CloseHandle(event_);
    if (owned_) {
      if (transport_ == Transport::Socket) {
        closesocket(reinterpret_cast<SOCKET>(handle_));
      } else {
        CloseHandle(handle_);
      }
    }
  }

  int PollFd() const override { return -1; }
  void* ReadableEvent() const { return event_; }

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::size_t n = std::min(size, received_.size());
    std::memcpy(buffer, received_.data(), n);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
    if (received_.empty() && !gone_) ResetEvent(event_);
    return n;
  }

  bool Write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
      int sent = -1;
      if (transport_ == Transport::Socket && useSend_) {
        sent = send(reinterpret_cast<SOCKET>(handle_), reinterpret_cast<const char*>(data), chunk, 0);
        // Wine's Winsock does not know a socket it did not make itself;
        // the handle takes WriteFile all the same.
        if (sent < 0 && WSAGetLastError() == WSAENOTSOCK) useSend_ = false;
      }
      if (transport_ != Transport::Socket || !useSend_) {
        DWORD written = 0;
        sent = WriteFile(handle_, data, static_cast<DWORD>(chunk), &written, nullptr) ? static_cast<int>(written) : -1;
      }
      if (sent <= 0) {
        gone_ = true;
        SetEvent(event_);
        return false;
      }
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  bool CarrierDetect() override {
    if (gone_) return false;
    if (transport_ != Transport::Serial) return true;
    DWORD status = 0;
    if (!GetCommModemStatus(handle_, &status)) return true;
    return (status & MS_RLSD_ON) != 0;
  }

  bool ClearToSend() override {
    if (transport_ != Transport::Serial) return true;
    DWORD status = 0;
    if (!GetCommModemStatus(handle_, &status)) return true;
    return (status & MS_CTS_ON) != 0;
  }

  void SetModemControl(bool dtr, bool rts) override {
    if (transport_ != Transport::Serial) return;
    EscapeCommFunction(handle_, dtr ? SETDTR : CLRDTR);
    EscapeCommFunction(handle_, rts ? SETRTS : CLRRTS);
  }

  void SetLineFormat(long bitsPerSecond, int dataBits, int parity, int stopBits) override {
    if (transport_ != Transport::Serial) return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return;
    if (bitsPerSecond > 0) dcb.BaudRate = static_cast<DWORD>(bitsPerSecond);
    dcb.ByteSize = static_cast<BYTE>(dataBits);
    dcb.Parity = static_cast<BYTE>(parity == 1 ? ODDPARITY : parity == 2 ? EVENPARITY : NOPARITY);
    dcb.StopBits = static_cast<BYTE>(stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT);
    dcb.fBinary = TRUE;
    // DTR stays up when the door ends: the BBS keeps the call.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    SetCommState(handle_, &dcb);
  }

 private:
  static DWORD WINAPI ReaderMain(void* self) {
    static_cast<ThreadedLine*>(self)->ReadLoop();
    return 0;
  }
  void ReadLoop() {
    std::vector<std::uint8_t> chunk(kReadChunk);
    while (!stopping_) {
      long got = -1;
      if (transport_ == Transport::Socket) {
        got = recv(reinterpret_cast<SOCKET>(handle_), reinterpret_cast<char*>(chunk.data()),
                   static_cast<int>(chunk.size()), 0);
        if (got < 0 && WSAGetLastError() == WSAENOTSOCK) {
          DWORD read = 0;
          got = ReadFile(handle_, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) ? static_cast<long>(read)
                                                                                                   : -1;
        }
      } else {
        DWORD read = 0;
        got = ReadFile(handle_, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) ? static_cast<long>(read)
                                                                                                 : -1;
        // A serial port's read times out empty (COMMTIMEOUTS): read again.
        if (got == 0 && transport_ == Transport::Serial) continue;
      }
      // Another line on the same handle, closed, cancelled its own read.
      if (got < 0 && !stopping_ && (GetLastError() == ERROR_OPERATION_ABORTED || WSAGetLastError() == WSA_OPERATION_ABORTED))
        continue;
      std::lock_guard<std::mutex> hold(mutex_);
      if (got <= 0) {
        gone_ = true;
        SetEvent(event_);
        return;
      }
      if (received_.size() + static_cast<std::size_t>(got) <= kReadLimit)
        received_.insert(received_.end(), chunk.begin(), chunk.begin() + got);
      SetEvent(event_);
    }
  }

  HANDLE handle_;
  Transport transport_;
  bool owned_;
  HANDLE event_ = nullptr;
  std::mutex mutex_;
  std::vector<std::uint8_t> received_;
  std::atomic<bool> gone_{false};
  std::atomic<bool> stopping_{false};
  bool useSend_ = true;
  HANDLE reader_ = nullptr;
};

void PrepareSerial(HANDLE handle) {
  // Reads wait up to a tenth of a second for the first byte.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 100;
  SetCommTimeouts(handle, &timeouts);
  EscapeCommFunction(handle, SETDTR);
}

WindowsLine Wrap(HANDLE handle, Transport transport, bool owned, bool telnet) {
  auto line = std::make_unique<ThreadedLine>(handle, transport, owned);
  void* readable = line->ReadableEvent();
  if (!telnet) return {std::move(line), readable};
  return {MakeTelnetLine(std::move(line)), readable};
}

WindowsLine OpenInherited(std::intptr_t value, bool telnet, std::string& error) {
  HANDLE handle = reinterpret_cast<HANDLE>(value);
  DWORD flags = 0;
  if (!GetHandleInformation(handle, &flags)) {
    error = "the caller's handle " + std::to_string(value) + " is not open in the door";
    return {};
  }
  if (IsSocket(handle)) return Wrap(handle, Transport::Socket, false, telnet);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetFileType(handle) == FILE_TYPE_CHAR && GetCommState(handle, &dcb)) {
    PrepareSerial(handle);
    return Wrap(handle, Transport::Serial, false, telnet);
  }
  return Wrap(handle, Transport::File, false, telnet);
}

// Standard input and output as one line: read from the one, written to
// the other.
class StdioLine final : public Line {
 public:
  StdioLine() : in_(GetStdHandle(STD_INPUT_HANDLE), Transport::File, false), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {}
  int PollFd() const override { return -1; }
  void* ReadableEvent() const { return in_.ReadableEvent(); }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override { return in_.Read(buffer, size); }
  bool Write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      DWORD written = 0;
      if (!WriteFile(out_, data, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &written, nullptr) ||
          written == 0)
        return false;
      data += written;
      size -= written;
    }
    return true;
  }
  bool CarrierDetect() override { return in_.CarrierDetect(); }
  bool ClearToSend() override { return true; }
  void SetModemControl(bool, bool) override {}
  void SetLineFormat(long, int, int, int) override {}

 private:
  ThreadedLine in_;
  HANDLE out_;
};

WindowsLine OpenTcp(const std::string& host, int port, std::string& error) {
  if (!StartWinsock()) {
    error = "Winsock could not be started";
    return {};
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
    error = "cannot find the address of " + host;
    return {};
  }
  SOCKET s = INVALID_SOCKET;
  for (addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) {
    s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s != INVALID_SOCKET && connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      closesocket(s);
      s = INVALID_SOCKET;
    }
  }
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) {
    error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + Win32ErrorText(static_cast<DWORD>(WSAGetLastError()));
    return {};
  }
  return Wrap(reinterpret_cast<HANDLE>(s), Transport::Socket, true, false);
}

WindowsLine OpenSerialPort(const std::string& path, bool telnet, std::string& error) {
  std::string name = path;
  // COM10 and above open only by their device name.
  if (name.rfind("\\\\.\\", 0) != 0) name = "\\\\.\\" + name;
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = "cannot open the serial port " + path + " (line 3 of the configuration): " + Win32ErrorText(code);
    // A port opens for one program at a time.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) error += "; another program has it open";
    return {};
  }
  PrepareSerial(handle);
  return Wrap(handle, Transport::Serial, true, telnet);
}

}  // namespace

WindowsLine OpenWindowsLine(const CallerLineSpec& spec, std::string& error) {
  error.clear();
  switch (spec.kind) {
    case CallerLineSpec::Kind::None:
      return {};
    case CallerLineSpec::Kind::Stdio: {
      auto line = std::make_unique<StdioLine>();
      void* readable = line->ReadableEvent();
      return {std::move(line), readable};
    }
    case CallerLineSpec::Kind::Descriptor:
      return OpenInherited(spec.descriptor, spec.telnet, error);
    case CallerLineSpec::Kind::Tcp:
      return OpenTcp(spec.host, spec.port, error);
    case CallerLineSpec::Kind::SerialDevice:
      return OpenSerialPort(spec.path, spec.telnet, error);
  }
  return {};
}

std::unique_ptr<Line> OpenLine(const CallerLineSpec& spec, std::string& error) {
  return std::move(OpenWindowsLine(spec, error).line);
}

// DOOR32.SYS names a handle value, which is open when the BBS made it
// inheritable and started the door with it.
void NoteInheritedDescriptors() {}
void ForgetInheritedDescriptors() {}
bool DescriptorIsOpen(int fd) {
  DWORD flags = 0;
  return fd > 0 && GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)), &flags) != 0;
}
bool DescriptorIsTerminal(int fd) {
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace fm
