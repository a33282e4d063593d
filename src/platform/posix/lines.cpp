// The caller's line on Linux. One class serves every kind: a pair of
// descriptors (the same one twice for a socket, a tty or FD:n), read and
// written without blocking, with what the kind adds:
// - a terminal (STDIO or FD:n on a pty) is put in raw mode for the call and
//   given back as it was;
// - a serial device (a path, or an inherited tty whose modem lines can be
//   read) gets termios speed and format, DTR and RTS, and DCD and CTS from
//   its modem status; HUPCL is cleared, so closing keeps the call;
// - elsewhere the carrier is the peer being there: end of file, a hang-up
//   or a failed write loses it for good, and CTS is always up.
// Descriptors the door inherited stay open; a TCP connection and a device
// the door opened are closed with the Line.
#include "platform/posix/lines.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/posix/posix_basics.h"
#include "platform/telnet_line.h"

namespace fm {

namespace {

// A peer that takes nothing for this long is gone.
constexpr long kWriteStallMilliseconds = 60000;
// How long the modem status read from a device stays good.
constexpr long kModemStatusMilliseconds = 20;
// How often a line without a modem is asked whether its caller has gone
// while bytes still wait in it.
constexpr long kHangUpLookMilliseconds = 20;
constexpr int kConnectTimeoutMilliseconds = 10000;

std::string ErrorText(int error) { return std::strerror(error); }

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

bool HasModemLines(int fd) {
  int bits = 0;
  return isatty(fd) && ioctl(fd, TIOCMGET, &bits) == 0;
}

// The termios speed for a rate: the fastest standard one not above it.
speed_t SpeedFor(long bitsPerSecond) {
  struct Entry {
    long rate;
    speed_t speed;
  };
  static constexpr Entry kSpeeds[] = {
      {230400, B230400}, {115200, B115200}, {57600, B57600}, {38400, B38400}, {19200, B19200}, {9600, B9600},
      {4800, B4800},     {2400, B2400},     {1800, B1800},   {1200, B1200},   {600, B600},     {300, B300},
      {200, B200},       {150, B150},       {134, B134},     {110, B110},     {75, B75},       {50, B50},
  };
  for (const Entry& entry : kSpeeds)
    if (bitsPerSecond >= entry.rate) return entry.speed;
  return B50;
}

// A terminal's modes, kept to be given back.
class TerminalModes {
 public:
  // Raw mode: bytes as they come, no echo, no signals, no CR/LF
  // translation, no XON/XOFF of the kernel (the driver does its own).
  bool MakeRaw(int fd) {
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return false;
    saved_ = modes;
    fd_ = fd;
    cfmakeraw(&modes);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &modes);
    return true;
  }
  // Serial device: raw, receiver on, modem lines watched (CLOCAL off),
  // hardware flow control, and no hang-up on close.
  // A device the door opened and closes is given back without HUPCL.
  bool MakeSerial(int fd, bool closedByDoor) {
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return false;
    saved_ = modes;
    if (closedByDoor) saved_->c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    fd_ = fd;
    cfmakeraw(&modes);
    modes.c_cflag |= CREAD | CRTSCTS;
    modes.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | HUPCL);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &modes) == 0;
  }
  void Restore() {
    if (saved_ && fd_ >= 0) tcsetattr(fd_, TCSANOW, &*saved_);
    saved_.reset();
  }

 private:
  std::optional<termios> saved_;
  int fd_ = -1;
};

class DescriptorLine : public Line {
 public:
  struct Setup {
    int inFd = -1;
    int outFd = -1;
    bool owned = false;    // closed with the Line
    bool serial = false;   // modem lines, speed and format apply
  };

  explicit DescriptorLine(const Setup& setup)
      : in_(setup.inFd), out_(setup.outFd), owned_(setup.owned), serial_(setup.serial) {
    inSocket_ = IsSocket(in_);
    outSocket_ = in_ == out_ ? inSocket_ : IsSocket(out_);
    // Pipes and terminals are read and written without blocking for the
    // call, and their flags are given back; a socket, which the BBS may
    // share, is left as it is (each call says MSG_DONTWAIT).
    if (!inSocket_) inFlags_ = MakeNonBlocking(in_);
    if (!outSocket_ && out_ != in_ && !SameFile(in_, out_)) outFlags_ = MakeNonBlocking(out_);
  }

  ~DescriptorLine() override {
    inModes_.Restore();
    outModes_.Restore();
    if (inFlags_ >= 0) fcntl(in_, F_SETFL, inFlags_);
    if (outFlags_ >= 0) fcntl(out_, F_SETFL, outFlags_);
    if (owned_) {
      close(in_);
      if (out_ != in_) close(out_);
    }
  }

  TerminalModes& inModes() { return inModes_; }
  TerminalModes& outModes() { return outModes_; }

  int PollFd() const override { return peerThere_ ? in_ : -1; }

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    if (!peerThere_ || size == 0) return 0;
    for (;;) {
      ssize_t n = inSocket_ ? recv(in_, buffer, size, MSG_DONTWAIT) : read(in_, buffer, size);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      // End of file, a hang-up (EIO on a terminal whose other side closed)
      // or a broken connection: the caller is gone.
      peerThere_ = false;
      return 0;
    }
  }

  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (!peerThere_) return false;
    std::size_t done = 0;
    long lastProgress = MonotonicMilliseconds();
    while (done < size) {
      ssize_t n = outSocket_ ? send(out_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                             : write(out_, data + done, size - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        lastProgress = MonotonicMilliseconds();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        long left = kWriteStallMilliseconds - (MonotonicMilliseconds() - lastProgress);
        if (left > 0) {
          pollfd p{out_, POLLOUT, 0};
          int ready = poll(&p, 1, static_cast<int>(left));
          // Writable, timed out (measured again above) or interrupted: try
          // again; a hang-up shows in the next write.
          if (ready >= 0 || errno == EINTR) {
            if (!(p.revents & (POLLERR | POLLNVAL))) continue;
          }
        } else if (serial_ && ModemBit(TIOCM_CD)) {
          // The caller takes nothing any more. A modem that holds CTS down
          // with the carrier up keeps the call; the rest is dropped, as a
          // byte is dropped when its time runs out.
          return true;
        }
      }
      peerThere_ = false;
      return false;
    }
    return true;
  }

  bool CarrierDetect() override {
    if (!peerThere_) return false;
    if (serial_) return ModemBit(TIOCM_CD);
    // A caller gone with keys still unread (a pipe's writer closed, a socket
    // shut or reset, the far side of a terminal closed) is gone all the
    // same: the keys queued before must start nothing.
    const long now = MonotonicMilliseconds();
    if (hangUpLookTime_ < 0 || now - hangUpLookTime_ >= kHangUpLookMilliseconds) {
      hangUpLookTime_ = now;
      pollfd p{in_, static_cast<short>(POLLIN | POLLRDHUP), 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR))) peerThere_ = false;
    }
    return peerThere_;
  }

  bool ClearToSend() override { return serial_ ? ModemBit(TIOCM_CTS) : true; }

  void SetModemControl(bool dtr, bool rts) override {
    if (!serial_) return;
    int bits = 0;
    if (ioctl(in_, TIOCMGET, &bits) != 0) return;
    bits = dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
    bits = rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
    ioctl(in_, TIOCMSET, &bits);
    modemStatusTime_ = -1;
  }

  // 0 bit/s keeps the speed.
  void SetLineFormat(long bitsPerSecond, int dataBits, int parity, int stopBits) override {
    if (!serial_) return;
    termios modes{};
    if (tcgetattr(in_, &modes) != 0) return;
    if (bitsPerSecond > 0) cfsetspeed(&modes, SpeedFor(bitsPerSecond));
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    switch (dataBits) {
      case 5: modes.c_cflag |= CS5; break;
      case 6: modes.c_cflag |= CS6; break;
      case 7: modes.c_cflag |= CS7; break;
      default: modes.c_cflag |= CS8; break;
    }
    if (parity == 1) modes.c_cflag |= PARENB;
    if (parity == 2) modes.c_cflag |= PARENB | PARODD;
    if (stopBits == 2) modes.c_cflag |= CSTOPB;
    tcsetattr(in_, TCSANOW, &modes);
  }

 private:
  static int MakeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return flags;
  }

  // One status read serves the many questions of a burst of output.
  bool ModemBit(int bit) {
    long now = MonotonicMilliseconds();
    if (modemStatusTime_ < 0 || now - modemStatusTime_ > kModemStatusMilliseconds || !(modemStatus_ & bit)) {
      int bits = 0;
      if (ioctl(in_, TIOCMGET, &bits) == 0) modemStatus_ = bits;
      modemStatusTime_ = now;
    }
    return (modemStatus_ & bit) != 0;
  }

  int in_, out_;
  bool owned_, serial_;
  bool inSocket_ = false, outSocket_ = false;
  bool peerThere_ = true;
  int inFlags_ = -1, outFlags_ = -1;
  TerminalModes inModes_, outModes_;
  int modemStatus_ = 0;
  long modemStatusTime_ = -1;
  long hangUpLookTime_ = -1;
};

std::unique_ptr<Line> OpenStdio(std::string& error) {
  if (!DescriptorIsOpen(STDIN_FILENO) || !DescriptorIsOpen(STDOUT_FILENO)) {
    error = "standard input or output is closed";
    return nullptr;
  }
  auto line = std::make_unique<DescriptorLine>(DescriptorLine::Setup{STDIN_FILENO, STDOUT_FILENO, false, false});
  if (isatty(STDIN_FILENO)) line->inModes().MakeRaw(STDIN_FILENO);
  if (isatty(STDOUT_FILENO) && !SameFile(STDIN_FILENO, STDOUT_FILENO)) line->outModes().MakeRaw(STDOUT_FILENO);
  return line;
}

std::unique_ptr<Line> OpenDescriptor(int fd, std::string& error) {
  if (!DescriptorIsOpen(fd)) {
    error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  bool serial = HasModemLines(fd);
  auto line = std::make_unique<DescriptorLine>(DescriptorLine::Setup{fd, fd, false, serial});
  if (serial)
    line->inModes().MakeSerial(fd, false);
  else if (isatty(fd))
    line->inModes().MakeRaw(fd);
  return line;
}

std::unique_ptr<Line> OpenTcp(const std::string& host, int port, std::string& error) {
  std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    error = where + ": " + gai_strerror(status);
    return nullptr;
  }
  int lastError = ECONNREFUSED;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) {
      lastError = errno;
      continue;
    }
    int result = connect(s, a->ai_addr, a->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&p, 1, kConnectTimeoutMilliseconds);
      } while (ready < 0 && errno == EINTR);
      int soError = ETIMEDOUT;
      socklen_t length = sizeof soError;
      if (ready > 0) getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length);
      result = soError == 0 ? 0 : -1;
      errno = soError;
    }
    if (result == 0) {
      fd = s;
    } else {
      lastError = errno;
      close(s);
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = where + ": " + ErrorText(lastError);
    return nullptr;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each flush goes out at once
  return std::make_unique<DescriptorLine>(DescriptorLine::Setup{fd, fd, true, false});
}

std::unique_ptr<Line> OpenSerialDevice(const std::string& path, std::string& error) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = path + ": " + ErrorText(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    error = path + ": not a serial device";
    close(fd);
    return nullptr;
  }
  bool modemLines = HasModemLines(fd);
  auto line = std::make_unique<DescriptorLine>(DescriptorLine::Setup{fd, fd, true, modemLines});
  if (modemLines ? !line->inModes().MakeSerial(fd, true) : !line->inModes().MakeRaw(fd)) {
    error = path + ": " + ErrorText(errno);
    return nullptr;
  }
  return line;
}

}  // namespace

namespace {
// Descriptors below this bound are noted; the door's own are always low.
constexpr int kNotedDescriptors = 1024;
bool descriptorsNoted = false;
std::bitset<kNotedDescriptors> inheritedDescriptors;
}  // namespace

void NoteInheritedDescriptors() {
  inheritedDescriptors.reset();
  descriptorsNoted = true;
  // One poll() of every number answers for all of them at once: a number
  // that is no open descriptor comes back POLLNVAL.
  rlimit limit{};
  std::size_t count = kNotedDescriptors;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < count) count = static_cast<std::size_t>(limit.rlim_cur);
  std::array<pollfd, kNotedDescriptors> probes;
  for (std::size_t fd = 0; fd < count; ++fd) probes[fd] = pollfd{static_cast<int>(fd), 0, 0};
  if (poll(probes.data(), count, 0) >= 0) {
    for (std::size_t fd = 0; fd < count; ++fd) inheritedDescriptors[fd] = (probes[fd].revents & POLLNVAL) == 0;
  } else {
    count = 0;
  }
  // Above a lowered limit a descriptor may still be open: those few are
  // tried one by one.
  for (int fd = static_cast<int>(count); fd < kNotedDescriptors; ++fd) inheritedDescriptors[static_cast<std::size_t>(fd)] = fcntl(fd, F_GETFD) != -1;
}

void ForgetInheritedDescriptors() { descriptorsNoted = false; }

bool DescriptorIsOpen(int fd) {
  if (fd < 0 || fcntl(fd, F_GETFD) == -1) return false;
  return !descriptorsNoted || fd >= kNotedDescriptors || inheritedDescriptors[static_cast<std::size_t>(fd)];
}

bool DescriptorIsTerminal(int fd) { return fd >= 0 && isatty(fd) == 1; }

std::unique_ptr<Line> OpenLine(const CallerLineSpec& spec, std::string& error) {
  error.clear();
  // A write to a caller who has gone must not end the process.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<Line> line;
  switch (spec.kind) {
    case CallerLineSpec::Kind::None: return nullptr;
    case CallerLineSpec::Kind::Stdio: line = OpenStdio(error); break;
    case CallerLineSpec::Kind::Descriptor: line = OpenDescriptor(spec.descriptor, error); break;
    case CallerLineSpec::Kind::Tcp: line = OpenTcp(spec.host, spec.port, error); break;
    case CallerLineSpec::Kind::SerialDevice: line = OpenSerialDevice(spec.path, error); break;
  }
  if (line && spec.telnet) line = MakeTelnetLine(std::move(line));
  return line;
}

}  // namespace fm
