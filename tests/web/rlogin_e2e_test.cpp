// The game server's RLogin front end to end: linked boards (added with the
// sysop's tool) call the real web server for their callers, in the forms
// ENiGMA½'s and Synchronet's RLogin clients use, and each call runs the real
// door on a node of the server; the caller's screen is read as a BBS
// caller's CP437 terminal shows it.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_session.h"
#include "web_front_fixture.h"

namespace fm::test {
namespace {

// A linked board's end of one RLogin call (RFC 1282): the handshake, then
// the caller's keys out and the door's bytes in. The server's answer to
// the handshake (one NUL) is kept apart from the door's bytes.
class RloginSocket {
 public:
  RloginSocket(int port, const std::string& clientUser, const std::string& serverUser, const std::string& terminal,
               const std::string& from = "127.0.0.1")
      : fd_(ConnectFrom(from, port)) {
    Send(std::string(1, '\0') + clientUser + '\0' + serverUser + '\0' + terminal + '\0');
  }
  ~RloginSocket() { Drop(); }
  RloginSocket(const RloginSocket&) = delete;
  RloginSocket& operator=(const RloginSocket&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool closed() const { return closed_; }
  bool answered() const { return answered_; }

  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  std::string Receive(int timeoutMilliseconds) {
    if (fd_ < 0 || closed_) return "";
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMilliseconds) != 1) return "";
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return "";
    }
    std::string bytes(buffer, static_cast<std::size_t>(n));
    if (!answered_ && bytes[0] == '\0') {
      answered_ = true;
      bytes.erase(0, 1);
    }
    return bytes;
  }
  // A hang-up: the board's connection ends without a word.
  void Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool closed_ = false;
  bool answered_ = false;
};

// A board's caller, on a CP437 terminal that answers the door's question
// about it.
struct BoardCaller : Caller<RloginSocket> {
  template <typename... Args>
  explicit BoardCaller(Args&&... args) : Caller(std::forward<Args>(args)...) {
    cp437 = true;
    screen.SetAnswer([this](std::string_view answer) { socket.Send(answer); });
  }

  // From the main menu into the game and one roll of `bet` on a 1 (key A):
  // gives the total the board shows after it, or -1.
  double PlayATurn(int bet) {
    socket.Send("p");
    if (!WaitForText("Today's High", 15000)) return -1;
    screen.Feed("\x1b[2J");
    socket.Send(" ");
    if (!WaitForText("Your choice : ", 15000)) return -1;
    Pump(200);
    // The board is drawn once; after that only what changes is, and the
    // prompt's row says where the turn is.
    const auto prompted = [&](std::string_view prompt) {
      return WaitUntil([&] {
        Pump(100);
        return screen.RowText(16).find(prompt) != std::string::npos;
      }, 15000);
    };
    socket.Send("a");
    if (!prompted("Enter bet, ")) return -1;
    socket.Send(std::to_string(bet) + "\r");
    if (!prompted("Your choice : ")) return -1;
    Pump(200);  // the rest of the same screen update
    std::string digits;
    for (char c : screen.RowText(12)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    return digits.empty() ? -1 : std::stod(digits);
  }
};

class RloginFront : public WebFront {
 protected:
  // The sysop's tool on the server's door directory, as its own program.
  CapturedRun Admin(const std::vector<std::string>& args, std::string_view input = {}) const {
    SessionOptions options;
    options.program = FM_ADMIN_BINARY;
    options.args = {"-C", directory_};
    options.args.insert(options.args.end(), args.begin(), args.end());
    return RunCaptured(options, input, 30000);
  }

  // The boards GOLD (from 127.0.0.1, no secret) and PI (a secret, no
  // address), then the server with its RLogin front on a port the system
  // picks.
  void ServeBoards(int nodes, const std::vector<std::string>& more = {}) {
    std::error_code error;
    fs::create_directories(directory_ + "/data", error);
    ASSERT_EQ(Admin({"boards", "add", "GOLD", "--address", "127.0.0.1"}).exitCode, 0);
    const CapturedRun pi = Admin({"boards", "add", "PI", "--secret"}, std::string(kPiSecret) + "\n");
    ASSERT_EQ(pi.exitCode, 0) << pi.err;
    std::vector<std::string> args = {"--rlogin-port=0", "--rlogin-address=127.0.0.1"};
    args.insert(args.end(), more.begin(), more.end());
    Serve(nodes, args);
    const std::string serving = "serving rlogin 127.0.0.1:";
    ASSERT_TRUE(WaitUntil([&] { return Log().find(serving) != std::string::npos; }, 10000)) << Log();
    const std::string log = Log();
    rlogin_ = std::atoi(log.c_str() + log.find(serving) + serving.size());
    ASSERT_GT(rlogin_, 0) << log;
  }

  // ENiGMA½'s gOLD mINE form: the tag then the name, the name again as
  // the client user.
  std::unique_ptr<BoardCaller> Enigma(const std::string& name, const std::string& from = "127.0.0.1") {
    return std::make_unique<BoardCaller>(rlogin_, name, "GOLD" + name, "xtrn=flintmarlin/38400", from);
  }
  // Synchronet's form: the password first, the tag in brackets.
  std::unique_ptr<BoardCaller> Synchronet(const std::string& name, const std::string& secret = kPiSecret) {
    return std::make_unique<BoardCaller>(rlogin_, secret, "[PI]" + name, "ansi-bbs/115200");
  }

  static constexpr const char* kPiSecret = "the pi board's secret";
  int rlogin_ = -1;
};

TEST_F(RloginFront, CallersOfBothFormsPlayAsTheirBoardsAndOneNameOfTwoBoardsIsTwoPlayers) {
  ServeBoards(3);
  auto gold = Enigma("Ann Lee");
  auto pi = Synchronet("Ann Lee");
  for (BoardCaller* caller : {gold.get(), pi.get()}) {
    ASSERT_TRUE(caller->ReachMainMenu()) << caller->screen.Text() << Log();
    EXPECT_TRUE(caller->socket.answered()) << "no NUL answered the handshake";
    // A linked board's caller is nobody's sysop.
    EXPECT_FALSE(caller->screen.Contains("Sysop Menu"));
  }
  EXPECT_EQ(DoorsIn(directory_).size(), 2u);
  // The door asked the terminal and, seeing CP437, drew in CP437: the
  // screen shows box lines, not UTF-8's bytes as CP437 letters.
  EXPECT_EQ(gold->received.find("\xe2\x95"), std::string::npos);

  // A turn to the end, and the door hangs up, back to the board.
  const double total = gold->PlayATurn(5);
  ASSERT_GT(total, 0) << gold->screen.Text();
  EXPECT_NE(total, 1000);
  ASSERT_TRUE(gold->QuitGame()) << gold->screen.Text();
  ASSERT_TRUE(pi->QuitGame()) << pi->screen.Text();
  ASSERT_TRUE(WaitUntil([&] { return DoorsIn(directory_).empty(); }, 10000));

  std::vector<std::string> players = PlayerNames(directory_);
  std::sort(players.begin(), players.end());
  EXPECT_EQ(players, (std::vector<std::string>{"Ann Lee@GOLD", "Ann Lee@PI"}));
  // The views that show names show the board with them: the sysop's
  // lists, the high scores and the bulletin the door wrote at the end of
  // the call; and the tool takes such a name as it is.
  const CapturedRun listed = Admin({"players"});
  EXPECT_NE(listed.out.find("Ann Lee@GOLD"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("Ann Lee@PI"), std::string::npos) << listed.out;
  const CapturedRun top = Admin({"top"});
  EXPECT_NE(top.out.find("Ann Lee@GOLD"), std::string::npos) << top.out;
  std::ifstream bulletin(directory_ + "/MARLNTOP.ANS", std::ios::binary);
  const std::string shown((std::istreambuf_iterator<char>(bulletin)), std::istreambuf_iterator<char>());
  EXPECT_NE(shown.find("Ann Lee@GOLD"), std::string::npos) << shown;
  EXPECT_EQ(Admin({"delete", "Ann Lee@PI"}).exitCode, 0);
  EXPECT_EQ(PlayerNames(directory_), std::vector<std::string>{"Ann Lee@GOLD"});
  EXPECT_EQ(Log().find(kPiSecret), std::string::npos) << "the secret is in the log";
}

// Each refusal is a line the caller sees, before the close, and no process
// is started for it; each is logged with the address.
TEST_F(RloginFront, RefusalsAreToldToTheCallerAndStartNothing) {
  ServeBoards(2);
  struct Case {
    std::string clientUser, serverUser, terminal, from;
    std::string told;
    std::string logged;
  };
  const Case cases[] = {
      {"Ann", "NOPEAnn", "xtrn=flintmarlin", "127.0.0.1", "not linked", "no board of that tag"},
      {"Ann", "GOLDAnn", "xtrn=flintmarlin", "127.0.0.2", "not linked", "not added with"},
      {"Ann", "GOLDAnn", "xtrn=lord/38400", "127.0.0.1", "FlintMARLIN only", "another door's code"},
      {"Ann", "[PI]Ann", "", "127.0.0.1", "not linked", "not added with"},  // no secret given
      {"a wrong secret", "[PI]Ann", "", "127.0.0.1", "not linked", "a wrong secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverUser + " " + c.terminal + " from " + c.from);
    BoardCaller caller(rlogin_, c.clientUser, c.serverUser, c.terminal, c.from);
    ASSERT_TRUE(caller.socket.connected());
    ASSERT_TRUE(caller.WaitForClose(10000)) << caller.received;
    EXPECT_TRUE(caller.socket.answered());
    EXPECT_TRUE(caller.screen.Contains(c.told)) << caller.screen.Text();
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
  EXPECT_EQ(SessionsStarted(), 0) << Log();
  EXPECT_TRUE(PlayerNames(directory_).empty());
}

// Half a handshake, one past its bound or not RLogin at all is closed
// without a word; a board's callers past its share are told so.
TEST_F(RloginFront, BadHandshakesAreClosedAndABoardGetsItsShareOfThePlaces) {
  ServeBoards(3, {"--max-per-board=1"});
  const int silent = ConnectFrom("127.0.0.1", rlogin_);
  ASSERT_GE(silent, 0);
  ASSERT_EQ(send(silent, "\0Ann\0GOL", 8, MSG_NOSIGNAL), 8);
  const auto start = Clock::now();
  EXPECT_TRUE(ClosedByServer(silent, 10000));
  EXPECT_GT(Clock::now() - start, std::chrono::seconds(4));  // the handshake's deadline
  close(silent);
  {
    const int fd = ConnectFrom("127.0.0.1", rlogin_);
    ASSERT_EQ(send(fd, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
    EXPECT_TRUE(ClosedByServer(fd, 3000));
    close(fd);
    BoardCaller longOne(rlogin_, std::string(2000, 'a'), "GOLDx", "");
    EXPECT_TRUE(longOne.WaitForClose(3000));
    EXPECT_FALSE(longOne.socket.answered());
  }

  auto first = Enigma("Bob");
  ASSERT_TRUE(first->WaitForText("PAUSE")) << first->screen.Text() << Log();
  BoardCaller second(rlogin_, "Carol", "GOLDCarol", "");
  ASSERT_TRUE(second.WaitForClose(10000));
  EXPECT_TRUE(second.screen.Contains("places for your board's callers")) << second.screen.Text();
  // Another board's caller still comes in.
  auto other = Synchronet("Carol");
  ASSERT_TRUE(other->WaitForText("PAUSE")) << other->screen.Text() << Log();
  EXPECT_EQ(SessionsStarted(), 2);
}

// Silent connections of one address: past a few its new ones are closed at
// once, and meanwhile a linked board's callers come in from its own.
TEST_F(RloginFront, SilentConnectionsOfOneAddressLeaveRoomForTheBoards) {
  ServeBoards(2, {"--max-per-address=2"});
  std::vector<int> silent;
  for (int i = 0; i < 14; ++i) silent.push_back(ConnectFrom("127.0.0.3", rlogin_));
  int closedAtOnce = 0;
  for (int fd : silent) closedAtOnce += ClosedByServer(fd, 300) ? 1 : 0;
  EXPECT_EQ(closedAtOnce, 14 - (2 + 8)) << Log();
  auto caller = Enigma("Eve");
  EXPECT_TRUE(caller->WaitForText("PAUSE")) << caller->screen.Text() << Log();
  EXPECT_NE(Log().find("too many from its address) from 127.0.0.3"), std::string::npos) << Log();
  for (int fd : silent) close(fd);
}

// A flood of wrong secrets is refused at the server's pace and logged in
// one line at first (a summary of the rest follows later), and starts
// nothing.
TEST_F(RloginFront, WrongSecretsAreLoggedOnceAndStartNothing) {
  ServeBoards(1);
  std::vector<std::unique_ptr<BoardCaller>> guesses;
  for (int i = 0; i < 6; ++i) guesses.push_back(Synchronet("Guess", "wrong secret " + std::to_string(i)));
  for (auto& guess : guesses) {
    ASSERT_TRUE(guess->WaitForClose(15000)) << guess->received;
    EXPECT_TRUE(guess->screen.Contains("not linked")) << guess->screen.Text();
  }
  const std::string log = Log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("wrong secret"); at != std::string::npos; at = log.find("wrong secret", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_EQ(SessionsStarted(), 0) << log;
}

// A caller who goes quiet in a door that never ends its call is closed at
// the server's backstop, told why.
TEST_F(RloginFront, AQuietCallerIsClosedAtTheIdleBackstop) {
  logDir_.Write("quiet-door", "#!/bin/sh\nprintf 'PAUSE'\nexec cat >/dev/null\n");
  const std::string quietDoor = logDir_.File("quiet-door");
  chmod(quietDoor.c_str(), 0700);
  ServeBoards(1, {"--idle-seconds=1", "--session=" + quietDoor});
  auto caller = Enigma("Gus");
  ASSERT_TRUE(caller->WaitForText("PAUSE", 10000)) << Log();
  const auto start = Clock::now();
  ASSERT_TRUE(caller->WaitForClose(45000)) << caller->screen.Text();
  EXPECT_GT(Clock::now() - start, std::chrono::seconds(25));
  EXPECT_TRUE(caller->screen.Contains("No key")) << caller->screen.Text();
}

// A caller who hangs up in the middle of a roll, three rolls typed ahead:
// the turn shown before stays, the roll begun is settled and stored, the
// keys typed ahead start nothing, and the node is free again.
TEST_F(RloginFront, AHangUpMidRollKeepsWhatWasShown) {
  ServeBoards(1);
  auto caller = Enigma("Dee");
  ASSERT_TRUE(caller->ReachMainMenu()) << caller->screen.Text();
  const double shown = caller->PlayATurn(7);
  ASSERT_GT(shown, 0) << caller->screen.Text();
  caller->socket.Send("g5\rg5\rg5\r");
  // The hang-up comes once the door has taken the first bet (its amount is
  // echoed, the roll under way) or has settled it: on a loaded machine a
  // fixed half second may pass before the door reads the keys at all.
  const auto totalShown = [&] {
    std::string digits;
    for (char c : caller->screen.RowText(12)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    return digits.empty() ? shown : std::stod(digits);
  };
  ASSERT_TRUE(WaitUntil([&] {
    caller->Pump(10);
    const std::string prompt = caller->screen.RowText(16);
    return (prompt.find("Enter bet, ") != std::string::npos && prompt.find(": 5") != std::string::npos) ||
           totalShown() != shown;
  }, 15000)) << caller->screen.Text();
  caller->socket.Drop();
  ASSERT_TRUE(WaitUntil([&] { return DoorsIn(directory_).empty() && NodeFree(1); }, 15000));
  std::ifstream in(directory_ + "/data/FltMRLIN.Dat", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kPlayerRecordSize);
  const PlayerRecord dee = PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data(), kPlayerRecordSize));
  EXPECT_EQ(dee.PlayerName, "Dee@GOLD");
  EXPECT_EQ(dee.RollsToday, 2) << "a key typed ahead started a roll, or the roll begun was lost";
  // A bet of 5 on G: won at twice the bet, lost, or the jackpot.
  const double total = dee.TotalScore.ToDouble();
  EXPECT_TRUE(total == shown + 10 || total == shown - 5 || total >= shown + 10000)
      << total << " after " << shown << ": the roll begun was not settled on the turn shown";

  // The caller comes back to the same player, on the freed node.
  auto again = Enigma("Dee");
  ASSERT_TRUE(again->ReachMainMenu()) << again->screen.Text();
  EXPECT_EQ(PlayerNames(directory_), std::vector<std::string>{"Dee@GOLD"});
}

}  // namespace
}  // namespace fm::test
