// A Windows BBS's part in the end-to-end test: listens on a loopback TCP
// port, accepts one caller, makes the caller's socket inheritable, writes
// DOOR32.SYS naming its handle (comm type 2) and starts the door with it,
// as Mystic or Synchronet do. Ends with the door's exit code.
// Usage: door_launcher PORT DROPFILE-DIR NODE DOOR-COMMAND-LINE
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: door_launcher PORT DROPFILE-DIR NODE DOOR-COMMAND-LINE\n");
    return 2;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    std::fprintf(stderr, "door_launcher: cannot listen on port %s\n", argv[1]);
    return 3;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  SOCKET caller = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (caller == INVALID_SOCKET) return 3;
  SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  const std::string dropFile = std::string(argv[2]) + "\\DOOR32.SYS";
  std::ofstream door32(dropFile, std::ios::binary);
  door32 << "2\r\n"                                          // comm type: telnet
         << static_cast<unsigned long long>(caller) << "\r\n"  // the socket's handle
         << "38400\r\n"
         << "Launcher BBS\r\n"
         << "7\r\n"
         << "Test Caller\r\n"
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
  closesocket(caller);
  return static_cast<int>(code);
}
