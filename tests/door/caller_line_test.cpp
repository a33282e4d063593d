// Configuration line 3 naming the caller's line.
#include <gtest/gtest.h>

#include "door/caller_line.h"

namespace fm {
namespace {

using Kind = CallerLineSpec::Kind;

struct Case {
  const char* line3;
  Kind kind;
  int descriptor;
  const char* host;
  int port;
  const char* path;
  bool telnet;
};

TEST(CallerLineFromConfig, RecognisesEveryFormInAnyLetterCase) {
  const Case cases[] = {
      {"", Kind::Stdio, -1, "", 0, "", false},
      {"stdio", Kind::Stdio, -1, "", 0, "", false},
      {"  STDIO  ", Kind::Stdio, -1, "", 0, "", false},
      {"FD:5", Kind::Descriptor, 5, "", 0, "", false},
      {"fd:0", Kind::Descriptor, 0, "", 0, "", false},
      {"TCP:bbs.example.org:2323", Kind::Tcp, -1, "bbs.example.org", 2323, "", false},
      {"tcp:[::1]:8888", Kind::Tcp, -1, "::1", 8888, "", false},
      {"/dev/ttyS0", Kind::SerialDevice, -1, "", 0, "/dev/ttyS0", false},
      {"/dev/ttyUSB1 ", Kind::SerialDevice, -1, "", 0, "/dev/ttyUSB1", false},
      {"LOCAL", Kind::None, -1, "", 0, "", false},
      {"Local", Kind::None, -1, "", 0, "", false},
      {"TELNET:FD:7", Kind::Descriptor, 7, "", 0, "", true},
      {"telnet:tcp:127.0.0.1:23", Kind::Tcp, -1, "127.0.0.1", 23, "", true},
      // An old file's free text, and forms that do not parse: standard I/O.
      {"Sysop John Smith", Kind::Stdio, -1, "", 0, "", false},
      {"FD:", Kind::Stdio, -1, "", 0, "", false},
      {"FD:-1", Kind::Stdio, -1, "", 0, "", false},
      {"FD:3x", Kind::Stdio, -1, "", 0, "", false},
      {"TCP:host", Kind::Stdio, -1, "", 0, "", false},
      {"TCP:host:0", Kind::Stdio, -1, "", 0, "", false},
      {"TCP:host:65536", Kind::Stdio, -1, "", 0, "", false},
      {"TCP::23", Kind::Stdio, -1, "", 0, "", false},
      {"TELNET:nonsense", Kind::Stdio, -1, "", 0, "", false},
      {"LOCALE", Kind::Stdio, -1, "", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line3);
    CallerLineSpec spec = CallerLineFromConfig(c.line3);
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(spec.telnet, c.telnet);
    if (c.kind == Kind::Descriptor) {
      EXPECT_EQ(spec.descriptor, c.descriptor);
    }
    if (c.kind == Kind::Tcp) {
      EXPECT_EQ(spec.host, c.host);
      EXPECT_EQ(spec.port, c.port);
    }
    if (c.kind == Kind::SerialDevice) {
      EXPECT_EQ(spec.path, c.path);
    }
  }
}

// A Windows port name: a serial port on Windows, an old file's free text
// (standard I/O) elsewhere.
TEST(CallerLineFromConfig, AComPortNameIsASerialPortOnWindowsOnly) {
  const struct {
    const char* line3;
    const char* port;  // on Windows; null: not a port name
  } cases[] = {
      {"COM1", "COM1"},        {"com2", "COM2"},       {" COM3: ", "COM3"},      {"\\\\.\\COM12", "COM12"},
      {"\\\\.\\com256", "COM256"}, {"COM257", nullptr}, {"COM0", nullptr},  {"COM01", nullptr},
      {"COM", nullptr},        {"COM1:2", nullptr},    {"COM1::", nullptr},      {"\\\\.\\COM1:", nullptr},
      {"COMPORT", nullptr},    {"LPT1", nullptr},      {"\\\\?\\COM1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line3);
    const CallerLineSpec windows = CallerLineFromConfig(c.line3, HostSystem::Windows);
    EXPECT_EQ(windows.kind, c.port ? Kind::SerialDevice : Kind::Stdio);
    if (c.port) {
      EXPECT_EQ(windows.path, c.port);
    }
    EXPECT_EQ(CallerLineFromConfig(c.line3, HostSystem::Posix).kind, Kind::Stdio);
  }
  // The other forms mean the same on both.
  for (const char* line3 : {"/dev/ttyS0", "LOCAL", "TCP:127.0.0.1:23", "FD:4"}) {
    EXPECT_EQ(CallerLineFromConfig(line3, HostSystem::Windows).kind, CallerLineFromConfig(line3, HostSystem::Posix).kind);
  }
}

}  // namespace
}  // namespace fm
