// The league end to end, on this machine only: a hub and two members, each
// a directory of its own played by the real door, three real binkd
// processes on loopback ports with the configurations from docs/league.md, and
// sysop's tool run as cron and binkd's exec hook run it. After the polls
// all boards show the same standings screen; then a lost outbound file, an
// old file sent again, a wrong session password, a forged file in an
// inbound and a fourth board joining late.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_caller.h"

extern char** environ;

namespace fm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::GameCaller;
using test::TempDir;

constexpr const char* kSpeed = "+0 x40";
constexpr int kWaitMilliseconds = 30000;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The code block that follows a marker line in docs/league.md.
std::string ReadmeBlock(const std::string& marker) {
  const std::string readme = ReadText(std::string(FM_SOURCE_DIR) + "/docs/league.md");
  const std::size_t at = readme.find("<!-- " + marker + " -->");
  EXPECT_NE(at, std::string::npos) << marker;
  const std::size_t open = readme.find("```\n", at);
  const std::size_t close = readme.find("```", open + 4);
  return readme.substr(open + 4, close - open - 4);
}

// A port the system gives on 127.0.0.1, free when it was asked.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds = kWaitMilliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::vector<std::string> LeagueFilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (name.ends_with(".LGS") || name.ends_with(".LGT"))) names.push_back(name);
  }
  return names;
}

struct Board {
  std::string name;  // the folder
  std::string tag;
  std::string address;
  std::string password;
  int port = 0;
  fs::path dir;
  pid_t binkd = -1;
  fs::path Mail(const std::string& what = "") const { return what.empty() ? dir / "mail" : dir / "mail" / what; }
};

class LeagueEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
    if (std::system("command -v binkd >/dev/null 2>&1") != 0 && !fs::exists("/usr/sbin/binkd")) {
      GTEST_SKIP() << "needs binkd (scripts/install-deps.sh)";
    }
    binkdProgram = fs::exists("/usr/sbin/binkd") ? "/usr/sbin/binkd" : "binkd";
  }

  void TearDown() override {
    for (Board* b : {&hub, &one, &two, &four}) StopBinkd(*b);
  }

  test::CapturedRun Tool(const Board& b, std::vector<std::string> args) {
    test::SessionOptions options;
    options.program = FM_ADMIN_BINARY;
    options.args = {"-C", b.dir.string()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    return test::RunCaptured(options, {}, kWaitMilliseconds);
  }

  void Ok(const Board& b, const std::vector<std::string>& args) {
    const test::CapturedRun run = Tool(b, args);
    ASSERT_EQ(run.exitCode, 0) << b.name << " " << args[1] << ": " << run.err << run.out;
  }

  void MakeBoard(Board& b, const std::string& name, const std::string& tag, const std::string& address) {
    b.name = name;
    b.tag = tag;
    b.address = address;
    b.password = "PASSWORD-OF-" + tag;
    b.port = FreePort();
    b.dir = fs::path(root.path()) / name;
    for (const char* folder : {"data", "mail/in", "mail/insecure", "mail/tmp", "mail/bso", "mail/out"}) {
      fs::create_directories(b.dir / folder);
    }
    WriteText(b.dir / "game.cfg", "GAP\r\n.\\\r\nLOCAL\r\ne2e game\r\n0\r\n");
    const bool isHub = &b == &hub;
    std::vector<std::string> init = {"league", "init", "--role", isHub ? "hub" : "member", "--league", "E2ELEAGUE",
                                     "--tag", tag, "--address", address, "--outbound", b.Mail("out").string(),
                                     "--inbound", b.Mail("in").string()};
    if (!isHub) init.insert(init.end(), {"--hub", hub.address});
    Ok(b, init);
    Ok(b, {"league", "keygen"});
  }

  void Join(Board& member) {
    Ok(hub, {"league", "add-member", member.address, member.tag, (member.dir / "league/board.pub").string()});
    Ok(member, {"league", "trust-hub", (hub.dir / "league/board.pub").string()});
  }

  // The league page's configuration with this board's folders, ports and addresses.
  std::string BinkdConfig(const Board& b, const std::vector<const Board*>& members = {}) {
    const bool isHub = &b == &hub;
    std::string text = ReadmeBlock(isHub ? "league-binkd-hub" : "league-binkd-member");
    Replace(text, "/usr/bin/flintmarlin-admin", FM_ADMIN_BINARY);
    Replace(text, "/var/lib/flintmarlin/synchronet", b.dir.string());
    Replace(text, "hub.example.org:24554", "127.0.0.1:" + std::to_string(hub.port));
    Replace(text, "iport 24554", "iport " + std::to_string(b.port));
    Replace(text, "listen *", "listen 127.0.0.1");
    Replace(text, "1m\n", "1\n");
    if (isHub) {
      // The page lists ONE and TWO; the test's members take their places.
      std::string nodes;
      for (const Board* m : members) {
        nodes += "node " + m->address + "@fidonet - " + m->password + " - " + (b.Mail("out") / m->tag).string() + "\n";
      }
      text = text.substr(0, text.find("node 1:100/2@fidonet")) + nodes;
    } else {
      Replace(text, "address 1:100/2@fidonet", "address " + b.address + "@fidonet");
      Replace(text, "PASSWORD-OF-ONE", b.password);
    }
    return text;
  }

  void StartBinkd(Board& b, const std::string& config) {
    WriteText(b.Mail("binkd.conf"), config);
    const std::string conf = b.Mail("binkd.conf").string();
    std::vector<char*> argv = {const_cast<char*>(binkdProgram.c_str()), const_cast<char*>(conf.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = b.Mail("binkd.out").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawn(&b.binkd, binkdProgram.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Listening once its log says so.
    ASSERT_TRUE(WaitUntil([&] { return ReadText(b.Mail("binkd.log")).find("servmgr listen") != std::string::npos ||
                                       ReadText(b.Mail("binkd.log")).find("BEGIN") != std::string::npos; },
                          10000))
        << ReadText(b.Mail("binkd.log"));
  }

  void StopBinkd(Board& b) {
    if (b.binkd <= 0) return;
    ::kill(b.binkd, SIGTERM);
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(b.binkd, &status, WNOHANG) == b.binkd; }, 5000)) {
      ::kill(b.binkd, SIGKILL);
      ::waitpid(b.binkd, &status, 0);
    }
    b.binkd = -1;
  }

  // The member's binkd calls the hub: the poll flag for the hub's address.
  fs::path PollFlag(const Board& member) {
    unsigned zone = 0, net = 0, node = 0;
    std::sscanf(hub.address.c_str(), "%u:%u/%u", &zone, &net, &node);
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.ilo", net, node);
    return member.Mail("bso") / name;
  }

  // One session of the member with the hub, waited for to its end.
  void Poll(const Board& member) {
    const std::size_t sessions = Count(ReadText(member.Mail("binkd.log")), "done (to ");
    WriteText(PollFlag(member), "");
    ASSERT_TRUE(WaitUntil([&] {
      return !fs::exists(PollFlag(member)) && Count(ReadText(member.Mail("binkd.log")), "done (to ") > sessions &&
             LeagueFilesIn(member.Mail("in")).empty() && LeagueFilesIn(hub.Mail("in")).empty();
    })) << member.name << "\n" << ReadText(member.Mail("binkd.log"));
  }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Callers on one board, one after the other.
  void Play(const Board& b, const std::vector<std::string>& names, int turns, std::uint32_t seed) {
    for (const std::string& name : names) {
      std::vector<std::unique_ptr<GameCaller>> callers;
      callers.push_back(std::make_unique<GameCaller>(test::GameOptions(b.dir.string(), kSpeed), name, turns, seed++));
      ASSERT_TRUE(test::DriveAll(callers, 120000)) << callers[0]->session.ScreenDump();
      ASSERT_TRUE(callers[0]->failure.empty()) << callers[0]->failure;
    }
  }

  // Every member sends, the hub merges on arrival, every member takes the
  // standings on arrival and answers.
  void Cycle(const std::vector<const Board*>& members) {
    for (const Board* m : members) Ok(*m, {"league", "run"});
    for (const Board* m : members) Poll(*m);
    for (const Board* m : members) Poll(*m);
    for (const Board* m : members) Poll(*m);
  }

  json Status(const Board& b) {
    const test::CapturedRun run = Tool(b, {"league", "status", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return json::parse(run.out);
  }

  // The standings as every board shares them (each board's file is made
  // for it: its own players' places differ).
  std::string Standings(const Board& b) {
    const json status = Status(b);
    if (status["standings_sequence"].is_null()) return {};
    return json{status["standings_sequence"], status["month"], status["standings"], status["hall_of_fame"]}.dump();
  }

  // The door's three league pages every board shares as a caller of this
  // board sees them.
  std::vector<std::string> LeagueScreens(const Board& b, const std::string& caller) {
    test::PtySession door(test::GameOptions(b.dir.string(), kSpeed));
    std::vector<std::string> pages;
    auto step = [&](const char* waitFor, const std::string& keys) {
      EXPECT_TRUE(door.WaitForText(waitFor, kWaitMilliseconds)) << waitFor << "\n" << door.ScreenDump();
      if (std::string(waitFor).find("L E A G U E") != std::string::npos ||
          std::string(waitFor).find("B O A R D") != std::string::npos) {
        // The whole page, up to its pause prompt; the status bar below
        // names the caller and is left out.
        // The page is drawn over the last one: it is whole once the door
        // has stopped writing and waits at its pause prompt.
        std::size_t written = 0;
        EXPECT_TRUE(door.WaitFor(
            [&] {
              const bool still = door.output().size() == written;
              written = door.output().size();
              door.Pump(300);
              return still && door.output().size() == written &&
                     door.ScreenText(22).find("PAUSE") != std::string::npos;
            },
            kWaitMilliseconds));
        std::string page;
        for (int row = 1; row <= 23; ++row) page += door.ScreenText(row) + "\n";
        pages.push_back(page);
      }
      door.Send(keys);
    };
    step("Please enter your name: ", caller + "\r");
    step("PAUSE", " ");
    step("League Standings", "L");
    step("L E A G U E   S T A N D I N G S", " ");
    // This board's own page, each of its players with a league place.
    step("B O A R D   ", " ");
    step("L E A G U E   B O A R D S", " ");
    // Q leaves the league's pages (the other boards' pages follow).
    step("L E A G U E   C H A M P S", "Q");
    step("Quit Marlin", "Q");
    step("Quit to BBS", "Q");
    EXPECT_TRUE(door.WaitForExit(kWaitMilliseconds).has_value());
    if (pages.size() == 4) {
      EXPECT_NE(pages[1].find(caller), std::string::npos) << pages[1];
      pages.erase(pages.begin() + 1);
    }
    return pages;
  }

  TempDir root;
  std::string binkdProgram;
  Board hub, one, two, four;
};

TEST_F(LeagueEndToEnd, ThreeBoardsOverBinkdShowOneStandingsAndStayWhole) {
  MakeBoard(hub, "hub", "HUB", "1:100/1");
  MakeBoard(one, "one", "ONE", "1:100/2");
  MakeBoard(two, "two", "TWO", "1:100/3");
  Join(one);
  Join(two);
  hub.port = FreePort();
  StartBinkd(hub, BinkdConfig(hub, {&one, &two}));
  StartBinkd(one, BinkdConfig(one));
  StartBinkd(two, BinkdConfig(two));

  Play(hub, {"Hub Player"}, 3, 10);
  Play(one, {"One Player A", "One Player B"}, 3, 20);
  Play(two, {"Two Player"}, 3, 30);
  Ok(hub, {"league", "run"});
  Cycle({&one, &two});
  ASSERT_FALSE(Standings(hub).empty());
  EXPECT_EQ(Standings(one), Standings(hub));
  EXPECT_EQ(Standings(two), Standings(hub));

  // The status names every player of every board with its tag.
  const json status = Status(one);
  std::map<std::string, std::string> tags;
  for (const json& p : status["standings"]) tags[p["name"]] = p["tag"];
  EXPECT_EQ(tags, (std::map<std::string, std::string>{
                      {"Hub Player", "HUB"}, {"One Player A", "ONE"}, {"One Player B", "ONE"}, {"Two Player", "TWO"}}));

  // The same screens on every board.
  const std::vector<std::string> onHub = LeagueScreens(hub, "Hub Player");
  ASSERT_EQ(onHub.size(), 3u);
  EXPECT_NE(onHub[0].find("One Player A"), std::string::npos) << onHub[0];
  EXPECT_NE(onHub[0].find("TWO"), std::string::npos) << onHub[0];
  EXPECT_EQ(LeagueScreens(one, "One Player A"), onHub);
  EXPECT_EQ(LeagueScreens(two, "Two Player"), onHub);
  EXPECT_TRUE(fs::exists(one.dir / "MARLNLEA.ANS"));

  // A snapshot lost before the poll is sent again by the next run.
  Play(one, {"One Player A"}, 4, 40);
  Ok(one, {"league", "run"});
  std::vector<std::string> waiting = LeagueFilesIn(one.Mail("out"));
  ASSERT_EQ(waiting.size(), 1u);
  const std::string kept = ReadText(one.Mail("out") / waiting[0]);
  fs::remove(one.Mail("out") / waiting[0]);
  Poll(one);
  Cycle({&one, &two});
  EXPECT_EQ(Standings(one), Standings(hub));
  const json after = Status(hub);
  double total = -1;
  for (const json& p : after["standings"]) {
    if (p["name"] == "One Player A") total = p["score"];
  }
  const std::string bytes = ReadText(one.dir / "data/FltMRLIN.Dat");
  ASSERT_GE(bytes.size(), kPlayerRecordSize);
  std::array<std::uint8_t, kPlayerRecordSize> first{};
  std::copy_n(bytes.begin(), kPlayerRecordSize, first.begin());
  EXPECT_EQ(total, PlayerRecord::Decode(first).TotalScore.ToDouble());

  // A session killed halfway leaves binkd's busy flags on both sides; under
  // the page's configuration the link works again by itself.
  for (const auto& [board, peer] : {std::pair{&one, &hub}, std::pair{&hub, &one}}) {
    unsigned zone = 0, net = 0, node = 0;
    std::sscanf(peer->address.c_str(), "%u:%u/%u", &zone, &net, &node);
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.bsy", net, node);
    WriteText(board->Mail("bso") / name, "");
    fs::last_write_time(board->Mail("bso") / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  Play(one, {"One Player B"}, 2, 41);
  Cycle({&one});
  EXPECT_EQ(Standings(one), Standings(hub));

  // The lost file, sent again now, is older than what the hub holds.
  const std::string before = Standings(hub);
  WriteText(one.Mail("out") / waiting[0], kept);
  Poll(one);
  EXPECT_EQ(Standings(hub), before);
  EXPECT_TRUE(Status(hub)["quarantined"].empty());
  EXPECT_NE(ReadText(hub.dir / "flintmarlin.log").find("took nothing from " + waiting[0]), std::string::npos);

  // A member with the wrong session password delivers nothing.
  StopBinkd(two);
  std::string wrong = BinkdConfig(two);
  Replace(wrong, two.password, "NOT-THE-PASSWORD");
  StartBinkd(two, wrong);
  Play(two, {"Two Player"}, 3, 50);
  Ok(two, {"league", "run"});
  ASSERT_EQ(LeagueFilesIn(two.Mail("out")).size(), 1u);
  WriteText(PollFlag(two), "");
  ASSERT_TRUE(WaitUntil([&] {
    const std::string log = ReadText(two.Mail("binkd.log"));
    return Count(log, "done (to ") + Count(log, "call to 1:100/1") > 0 &&
           ReadText(hub.Mail("binkd.log")).find("ncorrect password") != std::string::npos;
  })) << ReadText(hub.Mail("binkd.log"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(LeagueFilesIn(hub.Mail("in")).empty());
  EXPECT_TRUE(LeagueFilesIn(hub.Mail("insecure")).empty());
  EXPECT_EQ(LeagueFilesIn(two.Mail("out")).size(), 1u);
  EXPECT_EQ(Standings(hub), before);
  StopBinkd(two);
  fs::remove(PollFlag(two));
  StartBinkd(two, BinkdConfig(two));

  // A forged file put straight into a member's inbound.
  // The hub's newest standings with a signature that is not the hub's.
  std::string forged = ReadText(hub.dir / "league/standings.dat");
  forged[forged.size() - 1] ^= 0x20;
  WriteText(two.Mail("in") / "FORGED01.LGT", forged);
  Ok(two, {"league", "run"});
  const json quarantined = Status(two)["quarantined"];
  ASSERT_EQ(quarantined.size(), 1u);
  EXPECT_EQ(quarantined[0]["file"], "FORGED01.LGT");
  EXPECT_NE(quarantined[0]["reason"].get<std::string>().find("wrongly signed"), std::string::npos);
  EXPECT_NE(ReadText(two.dir / "flintmarlin.log").find("FORGED01.LGT"), std::string::npos);

  // A fourth board joins late and gets the whole standings.
  MakeBoard(four, "four", "FOUR", "1:100/4");
  Join(four);
  StopBinkd(hub);
  StartBinkd(hub, BinkdConfig(hub, {&one, &two, &four}));
  StartBinkd(four, BinkdConfig(four));
  Play(four, {"Four Player"}, 2, 60);
  Cycle({&one, &two, &four});
  EXPECT_EQ(Standings(four), Standings(hub));
  std::set<std::string> names;
  const json late = Status(four);
  for (const json& p : late["standings"]) names.insert(p["name"].get<std::string>() + " " + p["tag"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"Hub Player HUB", "One Player A ONE", "One Player B ONE", "Two Player TWO",
                                          "Four Player FOUR"}));
  EXPECT_EQ(LeagueScreens(four, "Four Player"), LeagueScreens(one, "One Player B"));
}

// Cron and binkd's exec hook may start `league run` at the same moment:
// the second waits for the first, and every arrived file is taken once.
TEST_F(LeagueEndToEnd, TwoRunsAtOnceTakeEachFileOnce) {
  MakeBoard(hub, "hub", "HUB", "1:100/1");
  MakeBoard(one, "one", "ONE", "1:100/2");
  MakeBoard(two, "two", "TWO", "1:100/3");
  Join(one);
  Join(two);
  for (Board* b : {&one, &two}) {
    std::string players;
    for (int i = 0; i < 500; ++i) {
      const auto record = NewPlayerRecordFor(static_cast<std::int16_t>(i), b->tag + " player " + std::to_string(i)).Encode();
      players.append(record.begin(), record.end());
    }
    WriteText(b->dir / "data/FltMRLIN.Dat", players);
    Ok(*b, {"league", "run"});
    for (const std::string& name : LeagueFilesIn(b->Mail("out"))) {
      fs::rename(b->Mail("out") / name, hub.Mail("in") / name);
    }
  }
  test::CapturedRun first, second;
  std::thread a([&] { first = Tool(hub, {"league", "run", "--json"}); });
  std::thread b([&] { second = Tool(hub, {"league", "run", "--json"}); });
  a.join();
  b.join();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const json x = json::parse(first.out), y = json::parse(second.out);
  EXPECT_EQ(x["taken"].size() + y["taken"].size(), 2u);
  EXPECT_TRUE(x["quarantined"].empty() && y["quarantined"].empty());
  // The best of them in the standings, all of them counted.
  const json status = Status(hub);
  EXPECT_EQ(status["standings"].size(), 100u);
  std::size_t counted = 0;
  for (const json& line : status["boards"]) counted += line["players"].get<std::size_t>();
  EXPECT_EQ(counted, 1000u);
}

}  // namespace
}  // namespace fm
