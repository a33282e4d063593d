// The web server end to end, for the tests of its two fronts (the page's
// WebSocket and the linked boards' RLogin): the server started on ports
// the system picks, the processes it runs found by their directory, and
// one browser's worth of a visitor.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/records.h"
#include "support/pty_session.h"
#include "support/websocket_client.h"

namespace fm::test {


namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The door's bytes as the visitor's terminal decodes them.
inline void ShowDoorBytes(VtermScreen& screen, std::string_view bytes) { screen.Feed(bytes); }

inline bool RunningInCi() { return std::getenv("CI") != nullptr; }

inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

inline std::string Canonical(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical.string();
}

inline bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// The program that the process /proc/<pid> runs: its executable, or where
// that is qemu-user's (an arm64 build tested on x86-64) the program that
// the emulator runs, which its command line names after the emulator.
inline std::string ProgramOf(const fs::path& process) {
  std::error_code ignored;
  const std::string exe = fs::read_symlink(process / "exe", ignored).string();
  if (fs::path(exe).filename().string().rfind("qemu-", 0) != 0) return exe;
  std::ifstream cmdline(process / "cmdline");
  std::string emulator, program;
  std::getline(cmdline, emulator, '\0');
  std::getline(cmdline, program, '\0');
  return Canonical(program);
}

// The door processes that run in `directory`.
inline std::vector<pid_t> DoorsIn(const std::string& directory) {
  const std::string door = Canonical(FM_BINARY);
  std::vector<pid_t> doors;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (ProgramOf(entry.path()) != door) continue;
    if (fs::read_symlink(entry.path() / "cwd", ignored).string() != directory) continue;
    const pid_t pid = std::stoi(name);
    if (Alive(pid)) doors.push_back(pid);
  }
  return doors;
}

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline std::vector<std::string> PlayerNames(const std::string& directory) {
  std::ifstream in(directory + "/data/FltMRLIN.Dat", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    names.push_back(
        PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data() + at, kPlayerRecordSize))
            .PlayerName);
  }
  return names;
}

// The processes whose executable is `program` and whose working directory
// or command line names `dir`: the login checker (--check-logins) or all
// the others.
inline std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& dir, bool checker) {
  const std::string wanted = Canonical(program);
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (ProgramOf(entry.path()) != wanted) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (fs::read_symlink(entry.path() / "cwd", ignored).string() != dir && args.find(dir) == std::string::npos) continue;
    if ((args.find("--check-logins") != std::string::npos) != checker) continue;
    const pid_t pid = std::stoi(name);
    if (Alive(pid)) found.push_back(pid);
  }
  return found;
}

inline long PssOf(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.starts_with("Pss:")) return std::atol(line.c_str() + 4);
  }
  return 0;
}

// The proportional memory (PSS, kB) of the processes ProcessesOf finds.
inline long MemoryOf(const std::string& program, const std::string& dir, bool checker = false) {
  long total = 0;
  for (pid_t pid : ProcessesOf(program, dir, checker)) total += PssOf(pid);
  return total;
}

// A login as the page sends it once its visitor has confirmed a new name
// (a name that is taken is played with its password all the same).
inline std::string LoginMessage(const std::string& name, const std::string& password) {
  return nlohmann::json{{"name", name}, {"password", password}, {"newPlayer", true}}.dump();
}

// A handshake from behind the reverse proxy, for a visitor at `address`.
inline std::string From(const std::string& address, int port) {
  return "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\nX-Forwarded-For: " + address + "\r\n";
}

// One caller's connection (`Socket`: Receive, Send, closed) and the
// terminal it draws on: UTF-8 as a browser's, or CP437 as a BBS caller's.
template <typename Socket>
struct Caller {
  template <typename... Args>
  explicit Caller(Args&&... args) : socket(std::forward<Args>(args)...) {}

  void Pump(int milliseconds) {
    const std::string bytes = socket.Receive(milliseconds);
    received += bytes;
    if (cp437) screen.FeedCp437(bytes);
    else ShowDoorBytes(screen, bytes);
  }
  bool WaitForText(std::string_view text, int timeoutMilliseconds = 30000) {
    return WaitUntil([&] {
      Pump(100);
      return screen.Contains(text);
    }, timeoutMilliseconds);
  }
  bool WaitForClose(int timeoutMilliseconds) {
    return WaitUntil([&] {
      Pump(100);
      return socket.closed();
    }, timeoutMilliseconds);
  }
  // Past the title (and a newcomer's notices) to the main menu.
  bool ReachMainMenu() {
    auto lastKey = Clock::now() - std::chrono::seconds(10);
    return WaitUntil([&] {
      Pump(100);
      if (screen.Contains("Play Marlin")) return true;
      if (Clock::now() - lastKey > std::chrono::seconds(3)) {
        socket.Send("\r");
        lastKey = Clock::now();
      }
      return false;
    }, 40000);
  }
  // Quit from the main menu and the closing menu, until the door hangs up.
  bool QuitGame() {
    auto lastKey = Clock::now() - std::chrono::seconds(10);
    return WaitUntil([&] {
      Pump(100);
      if (socket.closed()) return true;
      if (Clock::now() - lastKey > std::chrono::milliseconds(1500)) {
        socket.Send("q");
        lastKey = Clock::now();
      }
      return false;
    }, 40000);
  }
  // The visitor still plays: from the main menu the high scores come, and
  // after a key the menu again.
  bool PlaysOn() {
    screen.Feed("\x1b[2J");
    socket.Send("h");
    if (!WaitForText("PAUSE", 15000)) return false;
    return ReachMainMenu();
  }

  Socket socket;
  VtermScreen screen;
  std::string received;
  bool cp437 = false;
};

// One browser's worth: the socket and the terminal it draws on.
struct Visitor : Caller<WebSocketClient> {
  explicit Visitor(int port, std::string_view headers = WebSocketClient::kOwnOrigin)
      : Caller(port, "/play", 10000, headers) {}

  bool LogIn(const std::string& name, const std::string& password) {
    return socket.SendText(LoginMessage(name, password));
  }
};

class WebFront : public testing::Test {
 protected:
  void SetUp() override {
    node_ = FindProgram("node");
    const bool haveWs = fs::exists("/usr/share/nodejs/ws/package.json") ||
                        fs::exists(std::string(FM_SOURCE_DIR) + "/web/node_modules/ws/package.json");
    if (node_.empty() || !haveWs) {
      if (RunningInCi()) FAIL() << "Node.js or ws is missing (scripts/install-web-deps.sh installs them)";
      GTEST_SKIP() << "Node.js or ws is not installed (scripts/install-web-deps.sh)";
    }
    directory_ = Canonical(dir_.path());
    log_ = logDir_.File("server.log");
    // Each visitor's session is the real program, started through a
    // script that notes each start, so that a test can tell how many
    // visitors got a process of their own at all.
    starts_ = logDir_.File("sessions-started");
    sessionStarter_ = logDir_.File("start-session");
    logDir_.Write("start-session", "#!/bin/sh\necho started >>'" + starts_ + "'\nexec '" +
                                       std::string(FM_WEB_SESSION) + "' \"$@\"\n");
    chmod(sessionStarter_.c_str(), 0700);
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      int status = 0;
      waitpid(server_, &status, 0);
    }
    // No door outlives its test.
    for (pid_t door : DoorsIn(directory_)) kill(door, SIGKILL);
  }

  // The server on a port the system picks as it listens (a port found
  // free beforehand could be taken by a test beside this one meanwhile);
  // the port is read from the server's first line.
  void Serve(int nodes, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {node_, std::string(FM_SOURCE_DIR) + "/web/flintmarlin-web.js",
                                      "--port=0", "--address=127.0.0.1",
                                      "--dir=" + directory_, "--nodes=" + std::to_string(nodes),
                                      "--session=" + sessionStarter_, std::string("--checker=") + FM_WEB_SESSION,
                                      std::string("--door=") + FM_BINARY};
    args.insert(args.end(), more.begin(), more.end());
    server_ = fork();
    if (server_ == 0) {
      // A test that crashes or is killed takes its server with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(server_, 0);
    const std::string serving = "serving http://127.0.0.1:";
    ASSERT_TRUE(WaitUntil([&] { return Log().find(serving) != std::string::npos; }, 15000))
        << "the web server does not start: " << Log();
    const std::string log = Log();
    port_ = std::atoi(log.c_str() + log.find(serving) + serving.size());
    ASSERT_GT(port_, 0) << log;
    ASSERT_TRUE(HttpGet(port_, "/", 5000).starts_with("HTTP/1.1 200")) << "the web server does not answer";
  }

  // What the whole front uses now: the server, the login checker, the
  // sessions, the doors.
  long FrontMemoryKb() const { return PssOf(server_) + CheckerMemoryKb() + VisitorsMemoryKb(); }
  long CheckerMemoryKb() const { return MemoryOf(FM_WEB_SESSION, directory_, true); }
  long VisitorsMemoryKb() const { return MemoryOf(FM_WEB_SESSION, directory_) + MemoryOf(FM_BINARY, directory_); }

  // A visitor logged in at the main menu.
  std::unique_ptr<Visitor> Player(const std::string& name, std::string_view headers = WebSocketClient::kOwnOrigin) {
    auto visitor = std::make_unique<Visitor>(port_, headers);
    EXPECT_TRUE(visitor->socket.connected());
    visitor->LogIn(name, "password of " + name);
    EXPECT_TRUE(visitor->ReachMainMenu()) << visitor->screen.Text();
    return visitor;
  }

  std::string Log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Nobody holds the node's lock (taken for a moment to see).
  bool NodeFree(int node) const {
    const int lock = open((directory_ + "/nodes/" + std::to_string(node) + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    const bool free = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (lock >= 0) close(lock);
    return free;
  }
  bool NodeDirectoryLeft(int node) const { return fs::exists(directory_ + "/nodes/" + std::to_string(node)); }

  // How many visitors got a session process, since the server started.
  int SessionsStarted() const {
    std::ifstream in(starts_);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // The login checker that runs now, or nothing.
  std::optional<pid_t> Checker() const {
    const std::vector<pid_t> found = ProcessesOf(FM_WEB_SESSION, directory_, true);
    if (found.size() != 1) return std::nullopt;
    return found[0];
  }

  std::size_t AccountCount() const {
    std::ifstream in(directory_ + "/web-accounts.json");
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_discarded() ? 0 : doc["accounts"].size();
  }

  TempDir dir_;
  TempDir logDir_;
  std::string directory_;
  std::string log_;
  std::string node_;
  std::string starts_;
  std::string sessionStarter_;
  pid_t server_ = -1;
  int port_ = -1;
};

// A TCP connection to the server from `source` (an address of 127/8), or -1.
inline int ConnectFrom(const std::string& source, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server has closed `fd` (within the time).
inline bool ClosedByServer(int fd, int timeoutMilliseconds) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return poll(&p, 1, timeoutMilliseconds) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace fm::test
