// The door as a BBS runs it on Linux, with the caller on each kind of line:
// a pipe pair on standard input and output, a socket passed as FD:n, a TCP
// connection to a listener of the test, and DOOR32.SYS with comm type 2
// (telnet). The test plays the caller and reads the raw bytes; the door
// runs headless.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/records.h"
#include "support/door_sys.h"

namespace fm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

constexpr int kDoorFd = 7;  // where the door finds an inherited socket
constexpr int kTimeout = 15000;

long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The drop files of the cases: DOOR.SYS (with COM0 and rate 0, as ENiGMA½
// writes for a door on standard I/O, or COM1 at 38,400) and DOOR32.SYS.
std::string DoorSys(bool ansi, bool com0) {
  return test::DoorSysText(
      {.name = "Line Tester", .port = com0 ? "COM0:" : "COM1:", .rate = com0 ? "0" : "38400", .ansi = ansi});
}

std::string Door32Sys(bool ansi, int commType, int descriptor) {
  return std::to_string(commType) + "\r\n" + std::to_string(descriptor) +
         "\r\n0\r\nTest BBS\r\n1\r\nLine Tester\r\nLine Tester\r\n10\r\n60\r\n" + (ansi ? "1" : "0") + "\r\n1\r\n";
}

enum class Transport { Stdio, Descriptor, Tcp, Door32Telnet };

const char* Name(Transport t) {
  switch (t) {
    case Transport::Stdio: return "STDIO";
    case Transport::Descriptor: return "FD";
    case Transport::Tcp: return "TCP";
    case Transport::Door32Telnet: return "DOOR32";
  }
  return "?";
}

void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// One run of the door with the test as its caller.
class Call {
 public:
  Call(Transport transport, bool ansi) : transport_(transport) {
    std::string pattern = (fs::temp_directory_path() / "fm-line-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    Start(ansi);
  }
  ~Call() {
    if (callerIn_ >= 0) close(callerIn_);
    if (callerOut_ >= 0 && callerOut_ != callerIn_) close(callerOut_);
    if (pid_ > 0 && !exitCode_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  bool started() const { return pid_ > 0 && callerIn_ >= 0; }
  const std::string& received() const { return received_; }
  const fs::path& dir() const { return dir_; }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(callerOut_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads what the door sends for up to `milliseconds`; false once the
  // door's side is closed.
  bool Read(int milliseconds) {
    if (callerIn_ < 0) return false;
    pollfd p{callerIn_, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0) return true;
    char buffer[8192];
    ssize_t n = read(callerIn_, buffer, sizeof buffer);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  bool WaitForText(std::string_view text, int timeout = kTimeout) {
    auto start = Clock::now();
    while (received_.find(text) == std::string::npos) {
      if (MillisecondsSince(start) > timeout || !Read(20)) return received_.find(text) != std::string::npos;
    }
    return true;
  }

  // Until the door has sent nothing new for `quiet` milliseconds.
  void WaitQuiet(int quiet = 400) {
    auto start = Clock::now();
    std::size_t seen = received_.size();
    auto since = Clock::now();
    while (MillisecondsSince(since) < quiet && MillisecondsSince(start) < kTimeout) {
      if (!Read(20)) return;
      if (received_.size() != seen) {
        seen = received_.size();
        since = Clock::now();
      }
    }
  }

  // Everything until the door closes its side.
  void ReadToEnd(int timeout = kTimeout) {
    auto start = Clock::now();
    while (Read(50) && MillisecondsSince(start) < timeout) {
    }
  }

  void HangUp() {
    if (callerIn_ >= 0) close(callerIn_);
    if (callerOut_ >= 0 && callerOut_ != callerIn_) close(callerOut_);
    callerIn_ = callerOut_ = -1;
  }

  std::optional<int> WaitForExit(int timeout = kTimeout) {
    auto start = Clock::now();
    while (!exitCode_ && MillisecondsSince(start) < timeout) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (callerIn_ >= 0) Read(10);
      else usleep(10000);
    }
    return exitCode_;
  }

  bool LockFileLeft() const { return fs::exists(dir_ / "data" / "busy.$$$"); }
  pid_t pid() const { return pid_; }

 private:
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  void Start(bool ansi) {
    std::string line3;
    std::string bbsType = "GAP";
    int childIn = -1, childOut = -1, childLine = -1;
    int listener = -1;
    switch (transport_) {
      case Transport::Stdio: {
        int toDoor[2], fromDoor[2];
        if (pipe(toDoor) != 0 || pipe(fromDoor) != 0) return;
        childIn = toDoor[0];
        childOut = fromDoor[1];
        callerOut_ = toDoor[1];
        callerIn_ = fromDoor[0];
        line3 = "stdio";
        Write("DOOR.SYS", DoorSys(ansi, true));
        break;
      }
      case Transport::Descriptor:
      case Transport::Door32Telnet: {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        callerIn_ = callerOut_ = pair[0];
        childLine = pair[1];
        if (transport_ == Transport::Descriptor) {
          line3 = "FD:" + std::to_string(kDoorFd);
          Write("door.sys", DoorSys(ansi, false));
        } else {
          bbsType = "DOOR32";
          line3 = "LOCAL";  // DOOR32.SYS's descriptor wins over it
          Write("door32.sys", Door32Sys(ansi, 2, kDoorFd));
        }
        break;
      }
      case Transport::Tcp: {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
          return;
        line3 = "TCP:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        Write("DOOR.SYS", DoorSys(ansi, true));
        break;
      }
    }
    Write("door.cfg", bbsType + "\n" + dir_.string() + "\n" + line3 + "\n\n0\n");
    for (int fd : {callerIn_, callerOut_})
      if (fd >= 0) SetCloseOnExec(fd);

    pid_ = fork();
    if (pid_ == 0) {
      int devNull = open("/dev/null", O_RDWR);
      dup2(childIn >= 0 ? childIn : devNull, 0);
      dup2(childOut >= 0 ? childOut : devNull, 1);
      dup2(devNull, 2);
      if (childLine >= 0) {
        if (childLine == kDoorFd)
          fcntl(kDoorFd, F_SETFD, 0);
        else
          dup2(childLine, kDoorFd);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::string config = (dir_ / "door.cfg").string();
      execl(FM_BINARY, FM_BINARY, config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int fd : {childIn, childOut, childLine})
      if (fd >= 0) close(fd);
    if (listener >= 0) {
      pollfd p{listener, POLLIN, 0};
      int caller = poll(&p, 1, kTimeout) > 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
      close(listener);
      callerIn_ = callerOut_ = caller;
    }
  }

  Transport transport_;
  fs::path dir_;
  pid_t pid_ = -1;
  int callerIn_ = -1, callerOut_ = -1;
  std::string received_;
  std::optional<int> exitCode_;
};

// The bytes a telnet caller gets, without the door's answers to options.
std::string WithoutNegotiation(const std::string& bytes) {
  std::string data;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b == 255 && i + 1 < bytes.size()) {
      auto verb = static_cast<std::uint8_t>(bytes[i + 1]);
      if (verb == 255) {
        data += bytes[i];
        ++i;
        continue;
      }
      if (verb >= 251 && verb <= 254) {
        i += 2;
        continue;
      }
    }
    data += bytes[i];
  }
  return data;
}

std::string Centred(const std::string& text) { return std::string(40 - text.size() / 2, ' ') + text; }

const std::string kBar(55, '\xC4');
const std::string kPause = "[\xFE] PAUSE [\xFE]";

// What a caller without ANSI receives: the notice, the pause prompt
// (blanked after the key with 13 blanks) and the exit credits.
std::string NoAnsiNoticeThroughPause() {
  return "\f\r\n\r\n\r\n" + Centred("I'm sorry, you MUST have Ansi to play FlintMARLIN.") + "\r\n" +
         Centred("If possible, change your setup in the BBS to Ansi and") + "\r\n" + Centred("re-enter the door") +
         "\r\n\r\n\r\n" + std::string(33, ' ') + kPause;
}
std::string NoAnsiAfterKeyUpToCredit() {
  return std::string(13, ' ') + "\r\n\r\n\r\n" + kBar + "\r\nFlintMARLIN v1.0 ";
}
std::string NoAnsiEnd() { return "\r\nCompiled : 03/01/95\r\n" + kBar + "\r\n\r\n\r\n"; }

class LineEndToEnd : public ::testing::TestWithParam<Transport> {};

TEST_P(LineEndToEnd, CallerWithoutAnsiGetsExactlyTheNoticeAndTheCredits) {
  Call call(GetParam(), false);
  ASSERT_TRUE(call.started());
  ASSERT_TRUE(call.WaitForText(kPause)) << call.received();
  call.WaitQuiet(200);
  if (GetParam() == Transport::Door32Telnet) {
    // Options, a subnegotiation and commands (each a byte 255 and what
    // follows) are no keys: the pause goes on.
    call.Send("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfd\x01\xff\xf1\xff\xf6"s);
    call.WaitQuiet(500);
    EXPECT_EQ(WithoutNegotiation(call.received()), NoAnsiNoticeThroughPause());
    // Echo offered at the start; WILL NAWS refused.
    EXPECT_EQ(call.received().substr(0, 6), "\xff\xfb\x01\xff\xfb\x03");
    EXPECT_NE(call.received().find("\xff\xfe\x1f"), std::string::npos);
  } else {
    EXPECT_EQ(call.received(), NoAnsiNoticeThroughPause());
  }
  call.Send("x");
  call.ReadToEnd();
  EXPECT_EQ(call.WaitForExit(), 0);

  std::string got = GetParam() == Transport::Door32Telnet ? WithoutNegotiation(call.received()) : call.received();
  std::string head = NoAnsiNoticeThroughPause() + NoAnsiAfterKeyUpToCredit();
  ASSERT_GE(got.size(), head.size() + NoAnsiEnd().size());
  EXPECT_EQ(got.substr(0, head.size()), head);
  std::string credit = got.substr(head.size(), got.size() - head.size() - NoAnsiEnd().size());
  EXPECT_EQ(credit.find_first_of("\r\n\x1b"), std::string::npos) << credit;  // one plain line
  EXPECT_EQ(got.substr(got.size() - NoAnsiEnd().size()), NoAnsiEnd());
  EXPECT_FALSE(call.LockFileLeft());
}

TEST_P(LineEndToEnd, AnsiCallerGetsTheScreensKeysArriveAndHangingUpEndsTheDoor) {
  Call call(GetParam(), true);
  ASSERT_TRUE(call.started());
  ASSERT_TRUE(call.WaitForText("PAUSE")) << call.received();
  call.WaitQuiet();
  std::string title = call.received();
  if (GetParam() == Transport::Door32Telnet) {
    // First of all the offers of echo and no go-aheads.
    EXPECT_EQ(title.substr(0, 6), "\xff\xfb\x01\xff\xfb\x03");
    title = title.substr(6);
    EXPECT_EQ(title.find('\xff'), std::string::npos);  // nothing to escape on the title
  }
  EXPECT_NE(title.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(title.find("\x1b[0;"), std::string::npos);

  // The title is the same on every line; the STDIO run is the reference.
  static std::string reference;
  if (GetParam() == Transport::Stdio) {
    reference = title;
  } else if (!reference.empty()) {
    EXPECT_EQ(title, reference);
  }

  call.Send("\r");  // ends the title's pause
  call.WaitQuiet();
  EXPECT_GT(call.received().size(), title.size()) << "the key did not arrive";

  call.HangUp();
  auto hungUp = Clock::now();
  EXPECT_EQ(call.WaitForExit(5000), 0);
  EXPECT_LT(MillisecondsSince(hungUp), 1500);
  EXPECT_FALSE(call.LockFileLeft());
}

// A caller who typed three rolls ahead and hung up half a second later,
// in the first roll: the call ends at once, the roll begun is settled and
// stored without its frames, and the keys typed ahead start nothing.
void HangUpDuringARoll(Transport transport, bool bySignal) {
  Call call(transport, true);
  ASSERT_TRUE(call.started());
  ASSERT_TRUE(call.WaitForText("PAUSE")) << call.received();
  call.WaitQuiet(200);
  call.Send("\r");
  ASSERT_TRUE(call.WaitForText("Play Marlin")) << call.received();
  call.WaitQuiet(200);
  call.Send("P");
  ASSERT_TRUE(call.WaitForText("Today's High")) << call.received();
  call.WaitQuiet(200);
  call.Send(" ");
  ASSERT_TRUE(call.WaitForText("Your choice ")) << call.received();
  call.WaitQuiet(200);
  call.Send("g5\rg5\rg5\r");
  const auto sent = Clock::now();
  while (MillisecondsSince(sent) < 500) call.Read(10);
  const auto hungUp = Clock::now();
  if (bySignal) {
    kill(call.pid(), SIGHUP);
  } else {
    call.HangUp();
  }
  EXPECT_EQ(call.WaitForExit(5000), 0);
  EXPECT_LT(MillisecondsSince(hungUp), 500) << "the door outlived the hang-up";
  std::ifstream in(call.dir() / "data" / "FltMRLIN.Dat", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 160u);
  const auto record = PlayerRecord::Decode(std::span<const std::uint8_t, 160>(reinterpret_cast<const std::uint8_t*>(bytes.data()), 160));
  EXPECT_EQ(record.RollsToday, 1) << "a key typed ahead started a roll";
  const double total = record.TotalScore.ToDouble();
  EXPECT_TRUE(total == 1010 || total == 995 || total == 11000) << total << ": the roll begun was not settled";
  EXPECT_FALSE(call.LockFileLeft());
}

TEST_P(LineEndToEnd, AHangUpDuringARollEndsTheCallAndKeysTypedAheadStartNothing) {
  HangUpDuringARoll(GetParam(), false);
}

TEST(LineEndToEndSignal, ASighupDuringARollEndsTheCallAndKeysTypedAheadStartNothing) {
  HangUpDuringARoll(Transport::Stdio, true);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineEndToEnd,
                         ::testing::Values(Transport::Stdio, Transport::Descriptor, Transport::Tcp,
                                           Transport::Door32Telnet),
                         [](const ::testing::TestParamInfo<Transport>& test) { return std::string(Name(test.param)); });

}  // namespace
}  // namespace fm
