// A DOOR.SYS as a BBS writes it for one caller, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace fm::test {

struct DoorSysCaller {
  std::string name = "Test Caller";
  std::string port = "COM1:";  // COM0: for a caller on the door's standard I/O or a local logon
  std::string rate = "38400";
  std::string node = "0";
  int security = 10;
  int minutesLeft = 60;
  bool ansi = true;
};

inline std::string DoorSysText(const DoorSysCaller& caller) {
  std::vector<std::string> lines(52, "0");
  lines[0] = caller.port;
  lines[1] = caller.rate;
  lines[3] = caller.node;
  lines[9] = caller.name;
  lines[10] = "Testville";
  lines[14] = std::to_string(caller.security);
  lines[18] = std::to_string(caller.minutesLeft);
  lines[19] = caller.ansi ? "GR" : "NG";
  lines[35] = caller.name;
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace fm::test
