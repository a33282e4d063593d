// The web front end to end: the web server (web/flintmarlin-web.js) serves
// the page and runs the session program for each visitor, who reaches it
// over a real WebSocket from 127.0.0.1; a hostile visitor meets its limits
// while the others play on.
#include <fcntl.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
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
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/records.h"
#include "support/pty_session.h"
#include "support/websocket_client.h"
#include "web_front_fixture.h"
#include "accounts/accounts_file.h"
#include "accounts/web_accounts.h"
#include "web/web_session.h"

namespace fm::test {
using web::kLongestCheckRequest;
namespace {

// Memory the front may take while a hostile visitor pushes at a limit,
// above what it used before: the password hashes that may run at once, the
// processes of the visitors the test lets in (as much as the one playing
// costs, whatever the build), and a margin for the server's heap.
long HostileCapKb(long visitorKb, int visitorsLetIn) {
  return 2 * 19 * 1024 + visitorsLetIn * visitorKb + 16 * 1024;
}

TEST_F(WebFront, TheSameServerGivesThePageAndNothingElse) {
  Serve(2);
  const std::string page = HttpGet(port_, "/");
  EXPECT_NE(page.find("<title>FlintMARLIN</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("play.js"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(HttpGet(port_, "/play.js").find("new WebSocket"), std::string::npos);
  if (fs::exists(std::string(FM_SOURCE_DIR) + "/web/node_modules/@xterm/xterm/lib/xterm.js") || RunningInCi()) {
    EXPECT_TRUE(HttpGet(port_, "/node_modules/@xterm/xterm/lib/xterm.js").starts_with("HTTP/1.1 200"));
  }
  for (const char* path : {"/flintmarlin-web.js", "/../CMakeLists.txt", "/%2e%2e/README.md", "/package.json",
                           "/web-accounts.json", "/node_modules/@xterm/xterm/package.json"}) {
    EXPECT_TRUE(HttpGet(port_, path).starts_with("HTTP/1.1 404")) << path;
  }
}

// A header's value in an HTTP answer, or "".
std::string HeaderOf(const std::string& answer, const std::string& name) {
  std::string lower = answer.substr(0, answer.find("\r\n\r\n"));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t at = lower.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

// The page's files go compressed to a browser that takes gzip, and one
// that has a file already hears only that it is unchanged.
TEST_F(WebFront, ThePagesFilesAreCompressedAndTaggedForTheBrowsersCache) {
  Serve(2);
  for (const char* path : {"/", "/play.js"}) {
    SCOPED_TRACE(path);
    const std::string plain = HttpGet(port_, path);
    const std::string gzipped = HttpGet(port_, path, 10000, "Accept-Encoding: gzip, deflate, br\r\n");
    EXPECT_EQ(HeaderOf(plain, "content-encoding"), "");
    EXPECT_EQ(HeaderOf(gzipped, "content-encoding"), "gzip");
    EXPECT_LT(std::stol(HeaderOf(gzipped, "content-length")), std::stol(HeaderOf(plain, "content-length")) / 2);
    EXPECT_EQ(HeaderOf(HttpGet(port_, path, 10000, "Accept-Encoding: gzip;q=0\r\n"), "content-encoding"), "");
    const std::string tag = HeaderOf(plain, "etag");
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(HeaderOf(gzipped, "etag"), tag);
    const std::string again = HttpGet(port_, path, 10000, "If-None-Match: " + tag + "\r\n");
    EXPECT_TRUE(again.starts_with("HTTP/1.1 304")) << again;
    EXPECT_EQ(again.substr(again.find("\r\n\r\n") + 4), "");
    EXPECT_TRUE(HttpGet(port_, path, 10000, "If-None-Match: \"other\"\r\n").starts_with("HTTP/1.1 200"));
  }
}

TEST_F(WebFront, TwoVisitorsAtOnceEachWithADoorOfTheirOwn) {
  Serve(2);
  Visitor alice(port_);
  ASSERT_TRUE(alice.socket.connected());
  alice.LogIn("Alice", "alices password");
  ASSERT_TRUE(alice.WaitForText("PAUSE")) << alice.screen.Text() << alice.received << Log();
  const std::vector<pid_t> first = DoorsIn(directory_);
  ASSERT_EQ(first.size(), 1u);
  const pid_t aliceDoor = first[0];

  Visitor bob(port_);
  bob.LogIn("Bob  Smith", "bobs password");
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

  // Nothing of a password is in a process's command line or environment,
  // nor in the server's log.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    for (const char* file : {"cmdline", "environ"}) {
      std::ifstream in(entry.path() / file);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text.find("alices password"), std::string::npos) << entry.path() << "/" << file;
    }
  }

  // Every node taken: a third visitor is told so and gets no door.
  Visitor carol(port_);
  carol.LogIn("Carol", "carols password");
  ASSERT_TRUE(carol.WaitForClose(10000));
  EXPECT_EQ(carol.socket.closeCode(), 4001);
  EXPECT_EQ(carol.socket.closeReason(), web::kBusyMessage);
  EXPECT_EQ(DoorsIn(directory_).size(), 2u);

  // Alice closes her tab: her door ends as at a hang-up, Bob's plays on.
  const auto dropped = Clock::now();
  alice.socket.Drop();
  ASSERT_TRUE(WaitUntil([&] { return !Alive(aliceDoor); }, 10000)) << "the door of a closed socket still runs";
  const auto ended = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dropped).count();
  std::printf("door ended %lld ms after its socket closed\n", static_cast<long long>(ended));
  EXPECT_TRUE(Alive(bobDoor));

  // Her node is free again; she comes back with her password, the name's
  // letter case aside.
  ASSERT_TRUE(WaitUntil([&] { return NodeFree(1); }, 5000)) << "the node's lock is still held";
  {
    Visitor again(port_);
    again.LogIn("alice", "alices password");
    ASSERT_TRUE(again.WaitForText("PAUSE")) << again.screen.Text() << again.received;
    again.socket.Drop();
  }

  ASSERT_TRUE(bob.QuitGame()) << bob.screen.Text();
  ASSERT_TRUE(WaitUntil([&] { return DoorsIn(directory_).empty(); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return !NodeDirectoryLeft(1) && !NodeDirectoryLeft(2); }, 5000))
      << "a node's drop file was left behind";

  std::vector<std::string> players = PlayerNames(directory_);
  std::sort(players.begin(), players.end());
  EXPECT_EQ(players, (std::vector<std::string>{"Alice", "Bob Smith"}));
  for (const char* password : {"alices password", "bobs password", "carols password"})
    EXPECT_EQ(Log().find(password), std::string::npos) << Log();
}

TEST_F(WebFront, AWrongPasswordIsSlowAndStartsNoDoor) {
  Serve(2);
  {
    Visitor claim(port_);
    claim.LogIn("Dora", "doras password");
    ASSERT_TRUE(claim.WaitForText("PAUSE")) << claim.received;
  }
  ASSERT_TRUE(WaitUntil([&] { return DoorsIn(directory_).empty(); }, 10000));
  ASSERT_EQ(SessionsStarted(), 1);
  Visitor guess(port_);
  const auto sent = Clock::now();
  guess.LogIn("Dora", "not doras password");
  ASSERT_TRUE(guess.WaitForClose(20000));
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1900));
  EXPECT_EQ(guess.socket.closeCode(), 4001);
  EXPECT_EQ(guess.socket.closeReason(), accounts::kNoMatchMessage);
  EXPECT_TRUE(DoorsIn(directory_).empty());
  // The wrong answer cost no process of the visitor's own.
  EXPECT_EQ(SessionsStarted(), 1);
  // Other visitors are not held by the pause: the right password plays at
  // once meanwhile.
  Visitor wrong(port_);
  wrong.LogIn("Dora", "still not doras");
  Visitor right(port_);
  const auto rightSent = Clock::now();
  right.LogIn("Dora", "doras password");
  ASSERT_TRUE(right.WaitForText("PAUSE")) << right.received;
  EXPECT_LT(Clock::now() - rightSent, std::chrono::milliseconds(1900));
  ASSERT_TRUE(wrong.WaitForClose(20000));
  EXPECT_EQ(wrong.socket.closeReason(), accounts::kNoMatchMessage);
  EXPECT_EQ(Log().find("not doras"), std::string::npos) << Log();
}

// A name nobody has is claimed only when the visitor says they mean a new
// player (the page asks them to type the password again): a returning
// visitor's typo starts no door and claims nothing, after the same pause
// as a wrong password. A password is changed by giving the old one.
TEST_F(WebFront, ANewNameIsClaimedOnlyOnceConfirmedAndAPasswordChangesWithTheOldOne) {
  Serve(2);
  Visitor typo(port_);
  const auto sent = Clock::now();
  typo.socket.SendText(nlohmann::json{{"name", "Dorra"}, {"password", "doras password"}}.dump());
  ASSERT_TRUE(typo.WaitForClose(20000));
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1900));
  EXPECT_EQ(typo.socket.closeCode(), 4006);
  EXPECT_EQ(typo.socket.closeReason(), accounts::NewNameMessage("Dorra"));
  EXPECT_EQ(SessionsStarted(), 0);
  EXPECT_EQ(accounts::FindAccount(accounts::ReadAccountsFile(directory_).accounts, "Dorra"), nullptr);
  {
    Visitor claim(port_);
    claim.LogIn("Dorra", "doras password");  // confirmed
    ASSERT_TRUE(claim.WaitForText("PAUSE")) << claim.received;
  }
  ASSERT_TRUE(WaitUntil([&] { return DoorsIn(directory_).empty(); }, 10000));
  const struct {
    const char* password;
    const char* newPassword;
    int code;  // 0: plays
  } steps[] = {
      {"not doras password", "a new password", 4001},  // a wrong old one changes nothing
      {"doras password", "short", 4001},                 // nor does a new one that is no password
      {"doras password", "a new password", 0},
      {"doras password", nullptr, 4001},
      {"a new password", nullptr, 0},
  };
  for (const auto& step : steps) {
    nlohmann::json login{{"name", "Dorra"}, {"password", step.password}};
    if (step.newPassword) login["newPassword"] = step.newPassword;
    Visitor visitor(port_);
    visitor.socket.SendText(login.dump());
    if (step.code == 0) {
      ASSERT_TRUE(visitor.WaitForText("PAUSE")) << step.password << visitor.received;
    } else {
      ASSERT_TRUE(visitor.WaitForClose(20000)) << step.password;
      EXPECT_EQ(visitor.socket.closeCode(), step.code) << step.password;
    }
  }
  EXPECT_EQ(Log().find("a new password"), std::string::npos) << Log();
}

TEST_F(WebFront, ARefusedLoginGetsAMessageAndNoDoor) {
  Serve(2);
  struct Case {
    std::string message;
    int code;
    std::string reason;
  };
  const Case cases[] = {
      {LoginMessage("Bob\r\nSYSOP", "a password"), 4001, std::string(web::kBadNameMessage)},
      {LoginMessage("", "a password"), 4001, std::string(web::kNoNameMessage)},
      {LoginMessage("1234567890123456789012345678901", "a password"), 4001, std::string(web::kBadNameMessage)},
      {LoginMessage("Bob", "short"), 4001, std::string(accounts::kBadPasswordMessage)},
      {"{\"name\":\"Bob\"}", 4001, std::string(accounts::kBadLoginMessage)},
      {"not json at all", 4001, std::string(accounts::kBadLoginMessage)},
      {"{\"name\":\"Bob\",\n\"password\":\"a password\"}", 4005, ""},  // a line end in the login
      {std::string(2000, 'x'), 4005, ""},
  };
  for (const Case& c : cases) {
    Visitor visitor(port_);
    visitor.socket.SendText(c.message);
    ASSERT_TRUE(visitor.WaitForClose(10000)) << c.message;
    EXPECT_EQ(visitor.socket.closeCode(), c.code) << c.message;
    if (!c.reason.empty()) {
      EXPECT_EQ(visitor.socket.closeReason(), c.reason) << c.message;
    }
    EXPECT_TRUE(DoorsIn(directory_).empty()) << c.message;
  }
  EXPECT_EQ(SessionsStarted(), 0);
  EXPECT_FALSE(fs::exists(directory_ + "/data/FltMRLIN.Dat"));
  EXPECT_EQ(AccountCount(), 0u);
}

// The hostile cases: each past a limit gets its answer, the front's memory
// stays under its cap, and a visitor who was playing plays on.

TEST_F(WebFront, HugeFramesAreRefusedUnread) {
  Serve(2);
  auto alice = Player("Alice", From("192.0.2.1", port_));
  const long before = FrontMemoryKb();
  const long cap = before + HostileCapKb(VisitorsMemoryKb(), 1);
  long most = before;
  // As the first message, and in the middle of a call.
  std::vector<std::unique_ptr<Visitor>> attackers;
  for (int i = 0; i < 3; ++i) {
    attackers.push_back(std::make_unique<Visitor>(port_, From("203.0.113.9", port_)));
    ASSERT_TRUE(attackers.back()->socket.connected());
    attackers.back()->socket.SendFrameHeader(0x2, 200ull * 1024 * 1024);
  }
  auto player = Player("Mallory", From("203.0.113.10", port_));
  player->socket.SendFrameHeader(0x2, 100ull * 1024 * 1024);
  const std::string junk(1024 * 1024, 'x');
  for (int mb = 0; mb < 16; ++mb) {
    for (auto& a : attackers) a->socket.SendRaw(junk);
    player->socket.SendRaw(junk);
    most = std::max(most, FrontMemoryKb());
  }
  for (auto& a : attackers) {
    ASSERT_TRUE(a->WaitForClose(10000));
    EXPECT_EQ(a->socket.closeCode(), 1009);
  }
  ASSERT_TRUE(player->WaitForClose(10000));
  EXPECT_EQ(player->socket.closeCode(), 1009);
  most = std::max(most, FrontMemoryKb());
  std::printf("front memory: %ld kB with one visitor, at most %ld kB under huge frames\n", before, most);
  EXPECT_LT(most, cap);
  // Mallory's door ends with her socket; Alice's plays on. The frames that
  // came in place of a login started nothing.
  EXPECT_EQ(SessionsStarted(), 2);
  EXPECT_TRUE(WaitUntil([&] { return DoorsIn(directory_).size() == 1; }, 10000));
  EXPECT_TRUE(alice->PlaysOn()) << alice->screen.Text();
}

TEST_F(WebFront, OnlyThePagesOwnOriginAndTheOnesNamedMayOpenTheSocket) {
  Serve(2, {"--origin=https://games.example.org"});
  auto alice = Player("Alice", From("192.0.2.1", port_));
  const long before = FrontMemoryKb();
  const long cap = before + HostileCapKb(VisitorsMemoryKb(), 0);
  // Pages of other sites, again and again, as a script in a visitor's
  // browser would.
  for (int round = 0; round < 10; ++round) {
    for (const char* origin : {"http://evil.example", "null", "http://127.0.0.1.evil.example", "http://127.0.0.1:1",
                               "https://games.example.org.evil"}) {
      WebSocketClient socket(port_, "/play", 5000, std::string("Origin: ") + origin + "\r\n");
      EXPECT_FALSE(socket.connected()) << origin;
      EXPECT_TRUE(socket.status().starts_with("HTTP/1.1 403")) << origin << ": " << socket.status();
    }
  }
  const long after = FrontMemoryKb();
  std::printf("front memory: %ld kB before, %ld kB after 50 sockets of foreign pages\n", before, after);
  EXPECT_LT(after, cap);
  EXPECT_EQ(DoorsIn(directory_).size(), 1u);
  EXPECT_EQ(SessionsStarted(), 1);
  EXPECT_NE(Log().find("evil.example"), std::string::npos);
  EXPECT_TRUE(alice->PlaysOn()) << alice->screen.Text();
  // The page's own origin, one the sysop named, and a client that is no
  // browser (no Origin) get in.
  for (const std::string& headers : {std::string("Origin: https://games.example.org\r\n"),
                                     "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n", std::string("")}) {
    Visitor visitor(port_, headers);
    EXPECT_TRUE(visitor.socket.connected()) << headers;
  }
}

TEST_F(WebFront, ConnectionsAreCountedPerAddressAndInAll) {
  Serve(2, {"--max-per-address=3", "--max-visitors=2"});
  auto alice = Player("Alice", From("192.0.2.1", port_));
  const long before = FrontMemoryKb();
  const long cap = before + HostileCapKb(VisitorsMemoryKb(), 0);
  // Three sockets from one address wait without a login; a fourth is told.
  std::vector<std::unique_ptr<Visitor>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Visitor>(port_, From("203.0.113.5", port_)));
    ASSERT_TRUE(held.back()->socket.connected());
  }
  Visitor fourth(port_, From("203.0.113.5", port_));
  ASSERT_TRUE(fourth.WaitForClose(5000));
  EXPECT_EQ(fourth.socket.closeCode(), 4003);
  EXPECT_NE(fourth.socket.closeReason().find("Too many connections from your address"), std::string::npos);
  // Sockets without a login take none of the board's places: past as many
  // as it has, each newcomer ends the one that has waited longest.
  std::vector<std::unique_ptr<Visitor>> newcomers;
  for (int i = 0; i < 3; ++i) {
    newcomers.push_back(std::make_unique<Visitor>(port_, From("198.51.100." + std::to_string(i), port_)));
    ASSERT_TRUE(newcomers.back()->socket.connected()) << i;
  }
  for (auto& v : held) {
    ASSERT_TRUE(v->WaitForClose(5000));
    EXPECT_EQ(v->socket.closeCode(), 4004);
  }
  // Bob logs in to the board's last place; past it, the board is full.
  auto bob = Player("Bob", From("203.0.113.6", port_));
  Visitor late(port_, From("203.0.113.7", port_));
  ASSERT_TRUE(late.WaitForClose(5000));
  EXPECT_EQ(late.socket.closeCode(), 4002);
  const long after = FrontMemoryKb();
  std::printf("front memory: %ld kB before, %ld kB with the sockets held and refused\n", before, after);
  EXPECT_LT(after, cap + VisitorsMemoryKb());
  EXPECT_EQ(SessionsStarted(), 2);
  EXPECT_TRUE(alice->PlaysOn()) << alice->screen.Text();
  // When Bob leaves, his place is free again; the address of the held
  // sockets is welcome again.
  ASSERT_TRUE(bob->QuitGame());
  held.clear();
  ASSERT_TRUE(WaitUntil([&] {
    Visitor next(port_, From("203.0.113.5", port_));
    next.Pump(300);
    return next.socket.connected() && !next.socket.closed();
  }, 5000));
}

// Silent TCP connections from one address (no proxy in front): past a few
// the address's new ones are closed at once, the others go at the headers'
// deadline, and meanwhile another address loads the page and plays.
TEST_F(WebFront, SilentConnectionsOfOneAddressLeaveRoomForTheOthers) {
  Serve(2, {"--no-forwarded-for", "--max-visitors=20", "--max-per-address=4"});
  std::vector<int> silent;
  for (int i = 0; i < 300; ++i) silent.push_back(ConnectFrom("127.0.0.9", port_));
  ASSERT_TRUE(std::all_of(silent.begin(), silent.end(), [](int fd) { return fd >= 0; }));
  int closedAtOnce = 0;
  for (int fd : silent) closedAtOnce += ClosedByServer(fd, 20) ? 1 : 0;
  EXPECT_GE(closedAtOnce, 280);
  EXPECT_TRUE(HttpGet(port_, "/", 5000).starts_with("HTTP/1.1 200"));
  auto alice = Player("Alice");
  // Those kept open wait for their headers only a few seconds.
  const auto start = Clock::now();
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int fd) { return ClosedByServer(fd, 10000); }));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(9));
  for (int fd : silent) close(fd);
  // The refusals are summed up, not told one by one.
  const std::string log = Log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("refused a connection"); at != std::string::npos;
       at = log.find("refused a connection", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_TRUE(alice->PlaysOn()) << alice->screen.Text();
}

// Pings that are never read: ws answers each with a pong, which waits to
// be written; past what one socket may hold, the socket is ended and the
// server's memory stays where it was.
TEST_F(WebFront, PingsThatAreNeverReadEndTheSocket) {
  Serve(2);
  auto alice = Player("Alice", From("192.0.2.1", port_));
  const long before = PssOf(server_);
  Visitor pinger(port_, From("203.0.113.8", port_));
  ASSERT_TRUE(pinger.socket.connected());
  // Ping frames of 125 bytes each, masked with zeros.
  std::string pings;
  for (int i = 0; i < 4096; ++i) {
    pings += "\x89\xfd";
    pings.append(4, '\0');
    pings.append(125, 'p');
  }
  long most = before;
  bool ended = false;
  const auto start = Clock::now();
  for (int round = 0; round < 400 && !ended && Clock::now() - start < std::chrono::seconds(20); ++round) {
    ended = !pinger.socket.SendRaw(pings);
    if (round % 20 == 0) most = std::max(most, PssOf(server_));
  }
  most = std::max(most, PssOf(server_));
  std::printf("server memory: %ld kB before, at most %ld kB under unread pings\n", before, most);
  EXPECT_TRUE(ended) << "the server still takes pings";
  EXPECT_LT(most, before + 48 * 1024);
  EXPECT_TRUE(alice->PlaysOn()) << alice->screen.Text();
}

TEST_F(WebFront, AFloodOfNewNamesGetsTheDaysClaimsAndNoMore) {
  Serve(2, {"--accounts-per-day=3", "--max-per-address=8"});
  auto alice = Player("Alice", From("192.0.2.1", port_));
  const long before = FrontMemoryKb();
  // One door for the flood (the other node is Alice's), the sessions of a
  // batch meanwhile.
  const long cap = before + HostileCapKb(VisitorsMemoryKb(), 4);
  long most = before;
  int admitted = 0, limited = 0;
  for (int batch = 0; batch < 4; ++batch) {
    std::vector<std::unique_ptr<Visitor>> flood;
    for (int i = 0; i < 4; ++i) {
      flood.push_back(std::make_unique<Visitor>(port_, From("198.51.100.23", port_)));
      flood.back()->LogIn("Flood " + std::to_string(batch * 4 + i), "flood password");
    }
    for (auto& v : flood) {
      WaitUntil([&] {
        v->Pump(100);
        most = std::max(most, FrontMemoryKb());
        return v->socket.closed() || v->screen.Contains("PAUSE");
      }, 20000);
      // A claim gets the node that is free, or is told all are busy.
      if (v->screen.Contains("PAUSE") || v->socket.closeReason() == web::kBusyMessage) ++admitted;
      if (v->socket.closeReason() == accounts::kClaimLimitMessage) ++limited;
    }
  }
  std::printf("front memory: %ld kB before, at most %ld kB in the flood\n", before, most);
  EXPECT_EQ(admitted, 3);
  EXPECT_EQ(limited, 13);
  // Alice's session and those of the three claims; no other.
  EXPECT_EQ(SessionsStarted(), 4);
  EXPECT_EQ(AccountCount(), 4u);  // Alice's and three
  EXPECT_LT(most, cap);
  EXPECT_TRUE(alice->PlaysOn()) << alice->screen.Text();
}

TEST_F(WebFront, AVisitorWhoSendsNoLoginLeavesAtTheIdleLimit) {
  Serve(2, {"--idle-seconds=2"});
  Visitor silent(port_);
  ASSERT_TRUE(silent.socket.connected());
  const auto opened = Clock::now();
  ASSERT_TRUE(silent.WaitForClose(10000));
  EXPECT_GE(Clock::now() - opened, std::chrono::milliseconds(1500));
  EXPECT_EQ(silent.socket.closeCode(), 4004);
  EXPECT_TRUE(DoorsIn(directory_).empty());
}

// The page sends the login as its socket opens: one that sends none goes
// after a few seconds, not at the door's idle limit.
TEST_F(WebFront, AVisitorWhoSendsNoLoginLeavesSoonWhateverTheIdleLimit) {
  Serve(2, {"--idle-seconds=180"});
  Visitor silent(port_);
  ASSERT_TRUE(silent.socket.connected());
  const auto opened = Clock::now();
  ASSERT_TRUE(silent.WaitForClose(20000));
  EXPECT_GE(Clock::now() - opened, std::chrono::seconds(8));
  EXPECT_LE(Clock::now() - opened, std::chrono::seconds(14));
  EXPECT_EQ(silent.socket.closeCode(), 4004);
}

// The login checker is one process for all visitors: when it dies, the
// logins it had and those before a new one runs are refused cleanly, the
// visitors who play play on, and the next checker serves the next login.
TEST_F(WebFront, TheLoginCheckersDeathIsSurvived) {
  Serve(3);
  auto alice = Player("Alice", From("192.0.2.1", port_));
  const std::optional<pid_t> first = Checker();
  ASSERT_TRUE(first.has_value());

  // Killed while it checks a login (or just after).
  Visitor bob(port_, From("192.0.2.2", port_));
  bob.LogIn("Bob", "bobs password");
  kill(*first, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] {
    bob.Pump(100);
    return bob.socket.closed() || bob.screen.Contains("PAUSE");
  }, 10000));
  const bool bobPlays = bob.screen.Contains("PAUSE");
  if (!bobPlays) {
    ASSERT_TRUE(bob.socket.closed()) << bob.screen.Text();
    EXPECT_EQ(bob.socket.closeCode(), 4001);
    EXPECT_EQ(bob.socket.closeReason(), web::kCannotStartMessage);
    EXPECT_EQ(SessionsStarted(), 1);
  }
  std::printf("a login as its checker died: %s\n", bobPlays ? "played" : "refused");

  // A new checker comes, and logs the next visitor in; Alice played on.
  ASSERT_TRUE(WaitUntil([&] { return Checker().has_value() && *Checker() != *first; }, 10000)) << Log();
  auto carol = Player("Carol", From("192.0.2.3", port_));
  EXPECT_TRUE(carol->screen.Contains("Play Marlin"));
  EXPECT_TRUE(alice->PlaysOn()) << alice->screen.Text();
  EXPECT_NE(Log().find("the login checker ended"), std::string::npos) << Log();
}

TEST_F(WebFront, WithoutALoginCheckerEveryLoginIsRefusedAndNothingElseBreaks) {
  Serve(2, {"--checker=" + logDir_.File("no-such-checker")});
  EXPECT_NE(HttpGet(port_, "/").find("<title>FlintMARLIN</title>"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    Visitor visitor(port_);
    visitor.LogIn("Alice", "alices password");
    ASSERT_TRUE(visitor.WaitForClose(10000));
    EXPECT_EQ(visitor.socket.closeCode(), 4001);
    EXPECT_EQ(visitor.socket.closeReason(), web::kCannotStartMessage);
  }
  EXPECT_EQ(SessionsStarted(), 0);
  EXPECT_EQ(AccountCount(), 0u);
}

// The checker on its own, as the server runs it: requests in, answers out
// by number, a few hashes at once, and the memory of a burst given back.
class LoginChecker : public testing::Test {
 protected:
  void SetUp() override {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      execl(FM_WEB_SESSION, FM_WEB_SESSION, "--check-logins", "--dir", dir_.path().c_str(), "--accounts-per-day=100",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    fcntl(from_, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    if (to_ >= 0) close(to_);
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    close(from_);
  }
  void Send(const std::string& lines) {
    ASSERT_EQ(write(to_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  // As the page sends a login once its visitor has confirmed a new name.
  static std::string Request(int id, const std::string& name, const std::string& password, const std::string& address) {
    return nlohmann::json{{"id", id}, {"name", name}, {"password", password}, {"address", address}, {"newPlayer", true}}
               .dump() +
           "\n";
  }
  // The next `n` answers, by number; `peak` notes the checker's memory
  // meanwhile.
  std::map<int, nlohmann::json> Answers(std::size_t n, long* peak = nullptr, int timeoutMilliseconds = 60000) {
    std::map<int, nlohmann::json> answers;
    WaitUntil([&] {
      if (peak) *peak = std::max(*peak, PssOf(pid_));
      char buffer[4096];
      for (ssize_t got; (got = read(from_, buffer, sizeof buffer)) > 0;) text_.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = text_.find('\n')) != std::string::npos; text_.erase(0, end + 1)) {
        const nlohmann::json answer = nlohmann::json::parse(text_.substr(0, end));
        answers[answer["id"].get<int>()] = answer;
        order_.push_back(answer["id"].get<int>());
      }
      return answers.size() >= n;
    }, timeoutMilliseconds);
    return answers;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string text_;
  std::vector<int> order_;  // the answers' numbers as they came
};

// Guesses at one name from two addresses at once: each wrong password is
// counted before the next guess is looked at, so exactly as many are
// checked as the name allows and the rest are held.
TEST_F(LoginChecker, GuessesAtOnceAreCountedExactly) {
  Send(Request(1, "Ann", "anns password", "192.0.2.1"));
  ASSERT_EQ(Answers(1)[1]["result"], "play");
  std::string guesses;
  for (int i = 0; i < 12; ++i) guesses += Request(10 + i, "Ann", "wrong password", "203.0.113." + std::to_string(i % 2));
  Send(guesses);
  int noMatch = 0, held = 0;
  for (const auto& [id, answer] : Answers(12)) {
    noMatch += answer["message"] == accounts::kNoMatchMessage ? 1 : 0;
    held += answer["message"] == accounts::kThrottledMessage ? 1 : 0;
  }
  EXPECT_EQ(noMatch, accounts::LimitSettings{}.failuresPerName);
  EXPECT_EQ(held, 12 - noMatch);
}

// One address's flood waits its turn behind the others' logins, and the
// logins its visitors gave up are dropped unchecked.
TEST_F(LoginChecker, AFloodFromOneAddressWaitsItsTurnAndWithdrawnLoginsAreDropped) {
  std::string flood;
  for (int i = 0; i < 40; ++i) flood += Request(100 + i, "Flood " + std::to_string(i), "a password", "198.51.100.1");
  Send(flood);
  Send(Request(2, "Bob", "bobs password", "192.0.2.2"));
  std::string withdrawn;
  for (int i = 10; i < 40; ++i) withdrawn += nlohmann::json{{"id", 100 + i}, {"cancel", true}}.dump() + "\n";
  Send(withdrawn);
  const std::map<int, nlohmann::json> answers = Answers(11);
  ASSERT_EQ(answers.count(2), 1u);
  EXPECT_EQ(answers.at(2)["result"], "play");
  const auto bob = std::find(order_.begin(), order_.end(), 2);
  EXPECT_LE(bob - order_.begin(), 2) << "Bob waited behind the flood";
  // Only the flood's first ten (and any begun before its withdrawal).
  Answers(12, nullptr, 3000);
  int withdrawnAnswered = 0;
  for (int id : order_) withdrawnAnswered += id >= 110 ? 1 : 0;
  EXPECT_LE(withdrawnAnswered, 1);
}

TEST_F(LoginChecker, AnswersEachRequestByNumberAndGivesABurstsMemoryBack) {
  // Nothing of the player file or the accounts yet: the first claims.
  Send(Request(1, "Ann  Lee", "anns password", "192.0.2.1"));
  std::map<int, nlohmann::json> answers = Answers(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[1]["result"], "play");
  EXPECT_EQ(answers[1]["name"], "Ann Lee");
  // A claim waits as a wrong password does; a known name's right password
  // is let in at once.
  EXPECT_EQ(answers[1]["pause"], true);
  Send(Request(2, "Ann Lee", "anns password", "192.0.2.1"));
  answers = Answers(1);
  EXPECT_EQ(answers[2]["result"], "play");
  EXPECT_EQ(answers[2]["pause"], false);
  const long idle = PssOf(pid_);

  // A burst of twenty at once, from twenty addresses: ten claims, ten
  // wrong answers for Ann; a line that is no request goes unanswered
  // among them.
  std::string burst = "not a request\n";
  for (int i = 0; i < 20; ++i) {
    burst += i % 2 == 0 ? Request(100 + i, "Visitor " + std::to_string(i), "a password", "198.51.100." + std::to_string(i))
                        : Request(100 + i, "ann lee", "not anns password", "198.51.100." + std::to_string(i));
  }
  long peak = idle;
  Send(burst);
  answers = Answers(20, &peak);
  ASSERT_EQ(answers.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const nlohmann::json& answer = answers[100 + i];
    if (i % 2 == 0) {
      EXPECT_EQ(answer["result"], "play") << answer;
      EXPECT_EQ(answer["name"], "Visitor " + std::to_string(i));
    } else {
      // Five wrong answers hold the name: the rest are held, alike.
      EXPECT_EQ(answer["result"], "refused") << answer;
      EXPECT_EQ(answer["pause"], true) << answer;
      EXPECT_TRUE(answer["message"] == accounts::kNoMatchMessage || answer["message"] == accounts::kThrottledMessage)
          << answer;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long after = PssOf(pid_);
  std::printf("login checker: %ld kB idle, at most %ld kB in a burst of 20, %ld kB after\n", idle, peak, after);
  // At most two hashes of 19 MiB at once, and their memory goes back: what
  // stays is far less than one hash's (the sanitizers keep a few MB of
  // their own).
  EXPECT_LT(peak, idle + 2 * 19 * 1024 + 8 * 1024);
  EXPECT_LT(after, idle + 8 * 1024);

  // A line longer than any request is dropped whole, even one that holds
  // a request's text; then a request refused before any hash, and the
  // right password.
  Send(R"({"id":300,"name":"Visitor 2","password":"a password","pad":")" + std::string(3 * kLongestCheckRequest, 'x') +
       "\"}\n");
  Send(Request(200, "Bob\r\nSYSOP", "a password", "192.0.2.9") + Request(201, "Visitor 0", "a password", "192.0.2.9"));
  answers = Answers(2);
  EXPECT_EQ(answers.count(300), 0u);
  EXPECT_EQ(answers[200]["result"], "refused");
  EXPECT_EQ(answers[200]["message"], web::kBadNameMessage);
  EXPECT_EQ(answers[200]["pause"], false);
  EXPECT_EQ(answers[201]["result"], "play");
}

// What the server does to the session after a visitor left, and a session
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
      execl(FM_WEB_SESSION, FM_WEB_SESSION, "--dir", directory_.c_str(), "--nodes", "1", "--door", FM_BINARY,
            "--name=Eve", static_cast<char*>(nullptr));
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
