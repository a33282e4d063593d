// A Windows BBS's part in the end-to-end test: listens on a loopback TCP
// port, accepts one caller, makes the caller's socket inheritable, writes
// DOOR32.SYS naming its handle (comm type 2) and starts the door with it,
// as Mystic or Synchronet do. Given a COM port instead of a TCP port, it
// opens that port and hands its handle over (comm type 1), as a BBS that
// answers a modem does. Ends with the door's exit code.
// Usage: door_launcher PORT|COMn DROPFILE-DIR NODE DOOR-COMMAND-LINE [CALLER-NAME]
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

HANDLE AcceptTelnetCaller(const char* port) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return INVALID_HANDLE_VALUE;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    std::fprintf(stderr, "door_launcher: cannot listen on port %s\n", port);
    return INVALID_HANDLE_VALUE;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  SOCKET caller = accept(listener, nullptr, nullptr);
  closesocket(listener);
  return caller == INVALID_SOCKET ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(caller);
}

HANDLE OpenSerial(const char* port) {
  const std::string device = std::string("\\\\.\\") + port;
  HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) std::fprintf(stderr, "door_launcher: cannot open %s (%lu)\n", port, GetLastError());
  return handle;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: door_launcher PORT|COMn DROPFILE-DIR NODE DOOR-COMMAND-LINE [CALLER-NAME]\n");
    return 2;
  }
  const std::string name = argc == 6 ? argv[5] : "Test Caller";
  const bool serial = std::string(argv[1]).rfind("COM", 0) == 0;
  HANDLE line = serial ? OpenSerial(argv[1]) : AcceptTelnetCaller(argv[1]);
  if (line == INVALID_HANDLE_VALUE) return 3;
  SetHandleInformation(line, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  const std::string dropFile = std::string(argv[2]) + "\\DOOR32.SYS";
  std::ofstream door32(dropFile, std::ios::binary);
  door32 << (serial ? "1" : "2") << "\r\n"                   // comm type: serial or telnet
         << reinterpret_cast<unsigned long long>(line) << "\r\n"  // the line's handle
         << "38400\r\n"
         << "Launcher BBS\r\n"
         << "7\r\n"
         << name << "\r\n"
         << "Tester\r\n"
         << "30\r\n"
         << "120\r\n"
         << "1\r\n"
         << argv[3] << "\r\n";
  door32.close();

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string commandLine = argv[4];
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "door_launcher: cannot start the door (%lu)\n", GetLastError());
    return 3;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (serial) {
    CloseHandle(line);
  } else {
    closesocket(reinterpret_cast<SOCKET>(line));
  }
  return static_cast<int>(code);
}

