// The web front end to end: websocketd serves the page and runs the session
// program for each visitor, who reaches it over a real WebSocket.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/records.h"
#include "support/pty_session.h"
#include "support/websocket_client.h"
#include "web/web_session.h"

namespace fm::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The door's bytes as the visitor's terminal decodes them.
void ShowDoorBytes(VtermScreen& screen, std::string_view bytes) { screen.Feed(bytes); }

bool RunningInCi() { return std::getenv("CI") != nullptr; }

std::string FindProgram(const std::string& name) {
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

std::string Canonical(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical.string();
}

bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// The door processes that run in `directory`.
std::vector<pid_t> DoorsIn(const std::string& directory) {
  const std::string door = Canonical(FM_BINARY);
  std::vector<pid_t> doors;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "exe", ignored).string() != door) continue;
    if (fs::read_symlink(entry.path() / "cwd", ignored).string() != directory) continue;
    const pid_t pid = std::stoi(name);
    if (Alive(pid)) doors.push_back(pid);
  }
  return doors;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::vector<std::string> PlayerNames(const std::string& directory) {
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

// One browser's worth: the socket and the terminal it draws on.
struct Visitor {
  // `path`: the page's address for the socket, /play?name=...
  Visitor(int port, const std::string& path) : socket(port, path) {}

  void Pump(int milliseconds) {
    const std::string bytes = socket.Receive(milliseconds);
    received += bytes;
    ShowDoorBytes(screen, bytes);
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

  WebSocketClient socket;
  VtermScreen screen;
  std::string received;
};

class WebFront : public testing::Test {
 protected:
  void SetUp() override {
    websocketd_ = FindProgram("websocketd");
    if (websocketd_.empty()) {
      if (RunningInCi()) FAIL() << "websocketd is missing (scripts/install-web-deps.sh installs it)";
      GTEST_SKIP() << "websocketd is not installed (scripts/install-web-deps.sh)";
    }
    directory_ = Canonical(dir_.path());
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

  void Serve(int nodes) {
    port_ = FreeLoopbackPort();
    ASSERT_GT(port_, 0);
    const std::vector<std::string> args = {
        websocketd_, "--port=" + std::to_string(port_), "--address=127.0.0.1", "--binary", "--closems=3000",
        std::string("--staticdir=") + FM_SOURCE_DIR + "/web", FM_WEB_SESSION, "--dir=" + directory_,
        "--nodes=" + std::to_string(nodes), std::string("--door=") + FM_BINARY};
    server_ = fork();
    if (server_ == 0) {
      int out = open("/dev/null", O_WRONLY);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(WaitUntil([&] { return HttpGet(port_, "/", 1000).starts_with("HTTP/1.1 200"); }, 15000))
        << "websocketd does not answer";
  }

  // Nobody holds the node's lock (taken for a moment to see).
  bool NodeFree(int node) const {
    const int lock = open((directory_ + "/nodes/" + std::to_string(node) + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    const bool free = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (lock >= 0) close(lock);
    return free;
  }
  bool NodeDirectoryLeft(int node) const { return fs::exists(directory_ + "/nodes/" + std::to_string(node)); }

  TempDir dir_;
  std::string directory_;
  std::string websocketd_;
  pid_t server_ = -1;
  int port_ = -1;
};

TEST_F(WebFront, TheSameServerGivesThePage) {
  Serve(2);
  const std::string page = HttpGet(port_, "/");
  EXPECT_NE(page.find("<title>FlintMARLIN</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("play.js"), std::string::npos);
  EXPECT_NE(HttpGet(port_, "/play.js").find("new WebSocket"), std::string::npos);
  if (fs::exists(std::string(FM_SOURCE_DIR) + "/web/node_modules/@xterm/xterm/lib/xterm.js") || RunningInCi()) {
    EXPECT_TRUE(HttpGet(port_, "/node_modules/@xterm/xterm/lib/xterm.js").starts_with("HTTP/1.1 200"));
  }
}

TEST_F(WebFront, TwoVisitorsAtOnceEachWithADoorOfTheirOwn) {
  Serve(2);
  Visitor alice(port_, "/play?name=Alice");
  ASSERT_TRUE(alice.socket.connected());
  ASSERT_TRUE(alice.WaitForText("PAUSE")) << alice.screen.Text();
  const std::vector<pid_t> first = DoorsIn(directory_);
  ASSERT_EQ(first.size(), 1u);
  const pid_t aliceDoor = first[0];

  Visitor bob(port_, "/play?name=Bob+Smith");
  ASSERT_TRUE(bob.WaitForText("PAUSE")) << bob.screen.Text();
  std::vector<pid_t> both = DoorsIn(directory_);
  ASSERT_EQ(both.size(), 2u);
  const pid_t bobDoor = both[0] == aliceDoor ? both[1] : both[0];

  // Alice's key reaches Alice's door alone.
  ASSERT_TRUE(alice.ReachMainMenu()) << alice.screen.Text();
  bob.Pump(1000);
  EXPECT_FALSE(bob.screen.Contains("Play Marlin"));
  ASSERT_TRUE(bob.ReachMainMenu()) << bob.screen.Text();
  // Web visitors are nobody's sysop.
  EXPECT_FALSE(alice.screen.Contains("Sysop Menu")) << alice.screen.Text();
  EXPECT_FALSE(bob.screen.Contains("Sysop Menu"));

  // Every node taken: a third visitor is told so and gets no door.
  Visitor carol(port_, "/play?name=Carol");
  ASSERT_TRUE(carol.WaitForClose(10000));
  EXPECT_NE(carol.received.find(web::kBusyMessage), std::string::npos) << carol.received;
  EXPECT_EQ(DoorsIn(directory_).size(), 2u);

  // Alice closes her tab: her door ends as at a hang-up, Bob's plays on.
  const auto dropped = Clock::now();
  alice.socket.Drop();
  ASSERT_TRUE(WaitUntil([&] { return !Alive(aliceDoor); }, 10000)) << "the door of a closed socket still runs";
  const auto ended = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dropped).count();
  std::printf("door ended %lld ms after its socket closed\n", static_cast<long long>(ended));
  EXPECT_TRUE(Alive(bobDoor));

  // Her node is free again for the next visitor.
  ASSERT_TRUE(WaitUntil([&] { return NodeFree(1); }, 5000)) << "the node's lock is still held";
  {
    Visitor dave(port_, "/play?name=Dave");
    ASSERT_TRUE(dave.WaitForText("PAUSE")) << dave.screen.Text() << dave.received;
    dave.socket.Drop();
  }

  ASSERT_TRUE(bob.QuitGame()) << bob.screen.Text();
  ASSERT_TRUE(WaitUntil([&] { return DoorsIn(directory_).empty(); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return !NodeDirectoryLeft(1) && !NodeDirectoryLeft(2); }, 5000))
      << "a node's drop file was left behind";

  // They all played in the web front's own data.
  std::vector<std::string> players = PlayerNames(directory_);
  std::sort(players.begin(), players.end());
  EXPECT_EQ(players, (std::vector<std::string>{"Alice", "Bob Smith", "Dave"}));
}

TEST_F(WebFront, ARefusedNameGetsAMessageAndNoDoor) {
  Serve(2);
  for (const char* query : {"/play?name=%0D%0ASYSOP", "/play?name=", "/play",
                            "/play?name=1234567890123456789012345678901"}) {
    Visitor visitor(port_, query);
    ASSERT_TRUE(visitor.WaitForClose(10000)) << query;
    EXPECT_TRUE(visitor.received.find(web::kBadNameMessage) != std::string::npos ||
                visitor.received.find(web::kNoNameMessage) != std::string::npos)
        << query << ": " << visitor.received;
    EXPECT_TRUE(DoorsIn(directory_).empty()) << query;
  }
  EXPECT_FALSE(fs::exists(directory_ + "/data/FltMRLIN.Dat"));
}

// What websocketd does to the session after a visitor left, and a session
// killed outright: no door is left running, and the node is free.
TEST_F(WebFront, TheDoorEndsWithItsSession) {
  for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t session = fork();
    if (session == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
      setenv("QUERY_STRING", "name=Eve", 1);
      execl(FM_WEB_SESSION, FM_WEB_SESSION, "--dir", directory_.c_str(), "--nodes", "1", "--door", FM_BINARY,
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string shown;
    ASSERT_TRUE(WaitUntil([&] {
      char buffer[4096];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
      return shown.find("PAUSE") != std::string::npos;
    }, 30000)) << shown;
    const std::vector<pid_t> doors = DoorsIn(directory_);
    ASSERT_EQ(doors.size(), 1u);

    kill(session, signal);
    // The visitor's line stays open: only the signal can end the door.
    EXPECT_TRUE(WaitUntil([&] { return !Alive(doors[0]); }, 10000)) << "signal " << signal;
    int status = 0;
    waitpid(session, &status, 0);
    close(in[1]);
    close(out[0]);
    EXPECT_TRUE(WaitUntil([&] { return NodeFree(1); }, 5000)) << "signal " << signal;
    if (signal != SIGKILL) {
      EXPECT_FALSE(NodeDirectoryLeft(1)) << "signal " << signal;
    }
  }
}

}  // namespace
}  // namespace fm::test
