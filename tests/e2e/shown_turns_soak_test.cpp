// Nothing a caller was shown is lost, and nothing is stored twice: nodes of
// the real program play at once and are killed at random moments after a
// result is on their screen; in the second run the data directory is a
// small tmpfs that a filler keeps filling up and emptying, so that writes
// fail at random too; in the third it is an ext4 file system on a loop
// device that is shut down without flushing (a power cut) now and then,
// every node killed with it, and mounted again. After every run the totals
// and the jackpot add up to exactly what the callers were shown.
//
// Bounded in time: FM_SOAK_SECONDS (default 12) per run; bench/shown_turns_soak.sh
// runs it longer.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "game_caller.h"
#include "private_mounts.h"

namespace fm {
namespace {

using test::PtySession;
using test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 4;
constexpr const char* kSpeed = "+0 x40";

int SoakSeconds() {
  const char* text = std::getenv("FM_SOAK_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 12;
}

// What the callers were shown, summed over every call.
struct Shown {
  double created = 0;  // won bets and the jackpots made anew pay out of nothing
  int results = 0;
  int kills = 0;
  int refused = 0;  // "cannot save now": the roll did not count
  // Each player's wins less losses; nothing for one who won a jackpot,
  // whose amount the screen does not show.
  std::map<std::string, std::optional<double>> byPlayer;
};

// One call after another on one node, each by a new player: answers each
// screen, plays turns, notes every result that appears on the prompt line,
// and after some of them kills the node a moment later.
class SoakNode {
 public:
  SoakNode(const TempDir& dir, int node, std::uint32_t seed, Shown& shown)
      : dir_(dir), node_(node), random_(seed), shown_(shown) {}

  void Poll() {
    const auto now = Clock::now();
    if (!session_) {
      Start();
      return;
    }
    // A kill that would land in the next roll, before its result shows, is
    // let go: what the caller saw of that roll is not known.
    if (killAt_ && now >= *killAt_ && state_ == State::Result) killAt_.reset();
    if (killAt_ && now >= *killAt_) {
      session_->Kill(9);
      session_->WaitForExit(5000);
      ++shown_.kills;
      session_.reset();
      return;
    }
    if (session_->WaitForExit(0)) {
      session_.reset();
      return;
    }
    session_->Pump(0);
    const std::string screen = session_->ScreenDump();
    auto has = [&](const char* text) { return screen.find(text) != std::string::npos; };
    const std::string prompt = session_->ScreenText(16);
    switch (state_) {
      case State::Name:
        if (has("Please enter your name: ")) {
          name_ = "Soak " + std::to_string(node_) + "-" + std::to_string(++calls_);
          shown_.byPlayer[name_] = 0.0;
          Send(name_ + "\r", State::Title);
        }
        break;
      case State::Title:
        if (has("PAUSE")) Send(" ", State::Menu);
        break;
      case State::Menu:
        if (has("Play Marlin")) Send("P", State::High);
        break;
      case State::High:
        if (has("Today's High")) Send(" ", State::Choice);
        break;
      case State::Choice:
        if (has("Quit to BBS")) {
          Send("Q", State::Gone);
        } else if (has("You're out of")) {
          Send(" ", State::Choice);
        } else if (prompt.find("Your choice : ") != std::string::npos && prompt.find("Selection") == std::string::npos) {
          static const char kKeys[] = "ABCDEFGHIJPS";
          Send(std::string(1, kKeys[random_() % 12]), State::Bet);
        }
        break;
      case State::Bet:
        if (prompt.find("Enter bet, ") != std::string::npos) {
          Send(std::to_string(1 + random_() % 40) + "\r", State::Result);
          resultFrom_ = session_->output().size();
        }
        break;
      case State::Result:
        if (Note(Written())) {
          state_ = State::Choice;
          // A kill somewhere in the storing of the result, or just after.
          if (random_() % 3 == 0) killAt_ = Clock::now() + std::chrono::milliseconds(random_() % 120);
        }
        break;
      case State::Gone:
        break;
    }
  }

  // Whether a bet is on its way to a result: the turn may be recorded and
  // not yet shown, so what the caller saw of it is not known yet.
  bool Rolling() const { return session_ && state_ == State::Result; }

  // The power goes: the node is killed where it is, and what it wrote
  // before is all its caller saw.
  void PowerCut() {
    if (!session_) return;
    session_->Kill(9);
    session_->WaitForExit(5000);
    ++shown_.kills;
    session_.reset();
  }

  // Ends the node; a result on its way to the screen is waited for first,
  // so that what was recorded is also what was seen.
  void Stop() {
    if (!session_) return;
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (state_ == State::Result && Clock::now() < until && !session_->WaitForExit(0)) {
      session_->Pump(10);
      if (Note(Written())) break;
    }
    session_->Kill(9);
    session_->WaitForExit(5000);
    session_.reset();
  }

 private:
  enum class State { Name, Title, Menu, High, Choice, Bet, Result, Gone };

  void Start() {
    session_ = std::make_unique<PtySession>(test::GameOptions(dir_.path(), kSpeed));
    state_ = State::Name;
    killAt_.reset();
  }

  void Send(const std::string& keys, State next) {
    session_->Send(keys);
    state_ = next;
  }

  static double Amount(const std::string& text, const char* after) {
    const auto at = text.find(after);
    std::string digits;
    for (std::size_t i = at + std::string(after).size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
    return std::stod(digits);
  }

  // What the node wrote since the bet was sent: the result is read there,
  // as the caller's terminal got it, so that a screen already redrawn
  // when it is looked at hides none.
  std::string Written() const { return session_->output().substr(std::min(resultFrom_, session_->output().size())); }

  // A result on its way to the caller, noted once. False while none came.
  bool Note(const std::string& prompt) {
    auto& mine = shown_.byPlayer[name_];
    if (prompt.find("you win ") != std::string::npos && prompt.find(" points!") != std::string::npos) {
      shown_.created += Amount(prompt, "you win ");
      if (mine) *mine += Amount(prompt, "you win ");
    } else if (prompt.find("you lose ") != std::string::npos && prompt.find(" points!") != std::string::npos) {
      // moved from the player into the jackpot: nothing made
      if (mine) *mine -= Amount(prompt, "you lose ");
    } else if (prompt.find("J A C K P O T") != std::string::npos) {
      shown_.created += 10000;
      mine.reset();
    } else if (prompt.find("cannot save now") != std::string::npos) {
      ++shown_.refused;
      return true;
    } else {
      return false;
    }
    ++shown_.results;
    return true;
  }

  const TempDir& dir_;
  int node_;
  std::mt19937 random_;
  Shown& shown_;
  std::unique_ptr<PtySession> session_;
  State state_ = State::Name;
  int calls_ = 0;
  std::string name_;
  std::size_t resultFrom_ = 0;
  std::optional<Clock::time_point> killAt_;
};

// Takes the data directory's space and gives it back, at random.
class Filler {
 public:
  explicit Filler(std::string path, std::uint32_t seed) : path_(std::move(path)), random_(seed) {}

  void Poll() {
    if (Clock::now() < next_) return;
    next_ = Clock::now() + std::chrono::milliseconds(200 + random_() % 800);
    if (full_) {
      std::filesystem::remove(path_);
    } else {
      std::ofstream out(path_, std::ios::binary | std::ios::app);
      const std::string block(4096, 'f');
      for (int i = 0; i < 4096 && out.write(block.data(), block.size()); ++i) {
      }
      ++fills;
    }
    full_ = !full_;
  }
  void Empty() { std::filesystem::remove(path_); }
  int fills = 0;

 private:
  std::string path_;
  std::mt19937 random_;
  Clock::time_point next_ = Clock::now();
  bool full_ = false;
};

using Nodes = std::vector<std::unique_ptr<SoakNode>>;

// Plays the nodes until `until`.
void Play(Nodes& nodes, Clock::time_point until, Filler* filler) {
  while (Clock::now() < until) {
    for (auto& node : nodes) node->Poll();
    if (filler) filler->Poll();
    ::usleep(1000);
  }
}

// Between two rolls of every node: each may be storing a turn it showed,
// claiming a roll, adding a player or writing the bulletin, but none has
// a turn recorded that its caller may not have seen.
void PlayUntilNoneRolls(Nodes& nodes) {
  const auto until = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    for (auto& node : nodes) node->Poll();
    if (std::none_of(nodes.begin(), nodes.end(), [](const auto& node) { return node->Rolling(); })) return;
    if (Clock::now() > until) {
      ADD_FAILURE() << "the nodes kept rolling";
      return;
    }
    ::usleep(200);
  }
}

// Has the tool take the lock: any writer stores what a gone node left.
void StoreWhatGoneNodesLeft(const TempDir& dir) {
  test::SessionOptions tool;
  tool.program = FM_ADMIN_BINARY;
  tool.args = {"-C", dir.path(), "set", "bells", "on"};
  const test::CapturedRun run = test::RunCaptured(tool, {}, 30000);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

Nodes MakeNodes(const TempDir& dir, std::uint32_t seed, Shown& shown) {
  Nodes nodes;
  for (int n = 0; n < kNodes; ++n) nodes.push_back(std::make_unique<SoakNode>(dir, n + 1, seed + static_cast<std::uint32_t>(n), shown));
  return nodes;
}

// Plays the nodes for the run's time, then lets every node go and has the
// tool store what they left.
Shown Soak(const TempDir& dir, std::uint32_t seed, Filler* filler) {
  Shown shown;
  Nodes nodes = MakeNodes(dir, seed, shown);
  Play(nodes, Clock::now() + std::chrono::seconds(SoakSeconds()), filler);
  for (auto& node : nodes) node->Stop();
  if (filler) filler->Empty();
  StoreWhatGoneNodesLeft(dir);
  return shown;
}

void ExpectItAddsUp(const TempDir& dir, const Shown& shown) {
  double totals = 0;
  for (const PlayerRecord& p : test::ReadPlayers(dir)) {
    totals += p.TotalScore.ToDouble() - 1000;
    const auto mine = shown.byPlayer.find(p.PlayerName);
    ASSERT_NE(mine, shown.byPlayer.end()) << p.PlayerName;
    if (mine->second) {
      EXPECT_EQ(p.TotalScore.ToDouble(), 1000 + *mine->second) << p.PlayerName;
    }
  }
  const double jackpot = test::ReadSettings(dir).JackpotAmount.ToDouble();
  std::string players;
  for (const PlayerRecord& p : test::ReadPlayers(dir)) {
    const auto mine = shown.byPlayer.find(p.PlayerName);
    players += p.PlayerName + ": " + std::to_string(p.TotalScore.ToDouble()) +
               (mine != shown.byPlayer.end() && mine->second ? " shown " + std::to_string(1000 + *mine->second) : " (a jackpot)") +
               "\n";
  }
  for (const auto& [name, account] : shown.byPlayer) {
    bool found = false;
    for (const PlayerRecord& p : test::ReadPlayers(dir)) found |= p.PlayerName == name;
    if (!found && account && *account != 0) players += name + ": not in the player file, shown " + std::to_string(1000 + *account) + "\n";
  }
  EXPECT_EQ(totals + (jackpot - 10000), shown.created)
      << shown.results << " results shown, " << shown.kills << " kills, " << shown.refused << " refused, jackpot "
      << jackpot << "\n"
      << players << dir.Read("flintmarlin.log");
  EXPECT_GT(shown.results, 0);
  EXPECT_GT(shown.kills, 0);
  // Nothing is left waiting.
  const auto journals = dir.File("data/journal");
  if (std::filesystem::exists(journals)) {
    EXPECT_TRUE(std::filesystem::is_empty(journals));
  }
  test::SessionOptions tool;
  tool.program = FM_ADMIN_BINARY;
  tool.args = {"-C", dir.path(), "check"};
  const test::CapturedRun check = test::RunCaptured(tool, {}, 30000);
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST(ShownTurnsSoak, NodesKilledAfterTheirResultsLoseNothingShown) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  TempDir dir;
  test::WriteGameConfig(dir);
  dir.Write("data/.keep", "");
  const Shown shown = Soak(dir, 1700, nullptr);
  ExpectItAddsUp(dir, shown);
}

TEST(ShownTurnsSoak, NodesKilledOnADiskThatKeepsFillingUpLoseNothingShown) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  TempDir dir;
  test::WriteGameConfig(dir);
  std::filesystem::create_directory(dir.File("data"));
  if (!test::MountSmallTmpfs(dir.File("data"))) GTEST_SKIP() << "no tmpfs can be mounted here";
  Filler filler(dir.File("data/filler"), 99);
  const Shown shown = Soak(dir, 2900, &filler);
  ExpectItAddsUp(dir, shown);
  EXPECT_GT(filler.fills, 0);
  ::umount(dir.File("data").c_str());
}

// Power cuts: data/ is an ext4 file system on a loop device. Now and then,
// between two rolls of every node, it is shut down without flushing its
// log (what a power cut leaves on the disk), every node is killed with it,
// and it is mounted again (the log replayed); the nodes then play on.
TEST(ShownTurnsSoak, PowerCutsLoseNothingShown) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  const std::string why = test::PowerCutsUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  test::WriteGameConfig(dir);
  std::filesystem::create_directory(dir.File("data"));
  test::LoopDisk disk(dir.File("disk.img"), dir.File("data"));
  if (!disk.error.empty()) GTEST_SKIP() << disk.error;
  Shown shown;
  Nodes nodes = MakeNodes(dir, 4100, shown);
  std::mt19937 random(4100);
  int cuts = 0;
  const auto end = Clock::now() + std::chrono::seconds(SoakSeconds());
  while (Clock::now() < end) {
    Play(nodes, Clock::now() + std::chrono::milliseconds(1000 + random() % 2000), nullptr);
    PlayUntilNoneRolls(nodes);
    ASSERT_TRUE(disk.ShutDownWithoutFlushing()) << disk.error;
    for (auto& node : nodes) node->PowerCut();
    ++cuts;
    ASSERT_TRUE(disk.MountAgain()) << disk.error;
  }
  for (auto& node : nodes) node->Stop();
  StoreWhatGoneNodesLeft(dir);
  ExpectItAddsUp(dir, shown);
  EXPECT_GT(cuts, 1);
}

}  // namespace
}  // namespace fm
