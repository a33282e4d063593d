#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>

#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "door/com.h"
#include "door/door.h"
#include "platform/fake/fake_platform.h"
#include "storage/record_file.h"
#include "support/data_dir.h"
#include "support/door_test.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

// Runs a hook after every pause, standing in for what other nodes do
// while this one waits.
class HookedPlatform : public FakePlatform {
 public:
  std::function<void(long waitedMilliseconds)> afterDelay;
  long waited = 0;
  void Delay(int milliseconds) override {
    FakePlatform::Delay(milliseconds);
    waited += milliseconds;
    // The total already includes the pause just made, so a hook testing for 300 acts at the end of
    // the pause that reaches 300. An empty hook is allowed.
    if (afterDelay) afterDelay(waited);
  }
};

using test::ScreenRow;

// Rows count from 1. The text must lie within one row; a text wrapped over two is not found.
bool ScreenShows(Console& screen, const std::string& what) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (ScreenRow(screen, row).find(what) != std::string::npos) return true;
  }
  return false;
}

// A node of its own for a child process: its pauses take a tenth of their
// time for real, so that a node held up by the scheduler for a moment
// does not see the others' minute of waiting pass in no time.
class PacedPlatform : public FakePlatform {
 public:
  // Milliseconds times 100 gives microseconds at a tenth of the length: a pause of 50 becomes 5000
  // microseconds, or 5 ms.
  void Delay(int milliseconds) override {
    FakePlatform::Delay(milliseconds);
    ::usleep(static_cast<useconds_t>(milliseconds) * 100);
  }
};

// No LockFile object stands behind this file, so it counts as stale. Its 6 bytes also differ from
// the 16 that a real lock writes, which lets a test see that the content was replaced.
void MakeLockFileByHand() {
  test::WriteBytes("data/busy.$$$", {'B', 'U', 'S', 'Y', '\r', '\n'});
}

class NodeLockTest : public test::DoorTestOn<HookedPlatform> {
 protected:
  test::TempDataDir dir;
};

TEST_F(NodeLockTest, WriteMakesTheLockFileAndRemovesItSilently) {
  std::vector<std::uint8_t> seen;
  test::WriteBytes("data/Stats.Dat", std::vector<std::uint8_t>(1263, 0));
  WithNodeLock(store, DataFile::Settings, [&] { seen = test::FileBytes("data/busy.$$$"); });
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "BUSY BUSY BUSY\r\n");
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
  EXPECT_EQ(platform.waited, 0);
  EXPECT_FALSE(ScreenShows(platform.Screen(), "Waiting"));
}

// A lock file nobody holds: the five-second wait, with or without
// the message by file, then it is taken over.
struct StaleCase {
  // The message and the pause vary separately: Players waits the full five seconds without a
  // message, while HighScores waits with one normally but neither waits nor reports when
  // rebuilding.
  DataFile file;
  bool rebuilding;
  bool message;
  long pause;
};

class StaleLockTest : public NodeLockTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleLockTest, WaitsThenTakesItOver) {
  const StaleCase& c = GetParam();
  MakeLockFileByHand();
  bool ran = false;
  WithNodeLock(store, 
      c.file,
      [&] {
        ran = true;
        EXPECT_EQ(test::FileBytes("data/busy.$$$").size(), 16u);
      },
      c.rebuilding ? LockWait::Rebuilding : LockWait::Normal);
  EXPECT_TRUE(ran);
  EXPECT_EQ(platform.waited, c.pause);
  EXPECT_EQ(ScreenShows(platform.Screen(), std::string("Waiting to access ") + std::string(DataFileName(c.file))),
            c.message);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

INSTANTIATE_TEST_SUITE_P(ByFile, StaleLockTest,
                         ::testing::Values(StaleCase{DataFile::Settings, false, true, 5000},
                                           StaleCase{DataFile::HallOfFame, false, true, 5000},
                                           StaleCase{DataFile::HighScores, false, true, 5000},
                                           StaleCase{DataFile::Players, false, false, 5000},
                                           StaleCase{DataFile::HighScores, true, false, 0}));

// The five seconds are the clock's, not the sum of the pauses: looks that
// take long themselves (a slow disk, a busy machine) do not stretch them.
TEST_F(NodeLockTest, AStaleLockIsTakenOverAfterFiveSecondsOfTheClock) {
  MakeLockFileByHand();
  platform.afterDelay = [this](long) { platform.Advance(400); };  // each look takes 0.4 s
  const long long start = platform.steadyMilliseconds;
  WithNodeLock(store, DataFile::Settings, [] {});
  const long long waited = platform.steadyMilliseconds - start;
  EXPECT_GE(waited, kLockWaitMilliseconds);
  EXPECT_LT(waited, kLockWaitMilliseconds + 600);
}

TEST_F(NodeLockTest, MessageIsYellowOnItsOwnLine) {
  MakeLockFileByHand();
  WithNodeLock(store, DataFile::Settings, [] {});
  Console& screen = platform.Screen();
  int row = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    if (ScreenRow(screen, r) == "Waiting to access data\\Stats.Dat") row = r;
  }
  ASSERT_GT(row, 0);
  EXPECT_EQ(screen.At(1, row).attr, 0x0E);
}

TEST_F(NodeLockTest, LockFreedDuringTheWaitIsTakenAtOnce) {
  MakeLockFileByHand();
  platform.afterDelay = [](long waited) {
    if (waited == 300) fs::remove("data/busy.$$$");
  };
  WithNodeLock(store, DataFile::Players, [] {});
  EXPECT_EQ(platform.waited, 300);
}

// A live node's lock is never broken, however long it is held.
TEST_F(NodeLockTest, LiveHolderIsWaitedForPastFiveSeconds) {
  LockFile other;
  int error = 0;
  ASSERT_EQ(other.TryTake(LockFilePath(store), kLockFileContent, false, error), LockFile::Attempt::Taken);
  bool releasedBeforeWrite = false;
  platform.afterDelay = [&](long waited) {
    if (waited == 7500) {
      EXPECT_EQ(other.Release(), 0);
    }
  };
  WithNodeLock(store, DataFile::Settings, [&] { releasedBeforeWrite = !other.Held(); });
  EXPECT_TRUE(releasedBeforeWrite);
  EXPECT_EQ(platform.waited, 7500);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

// A live holder that does not let go: the waiting call still ends on a
// stop request, on the caller's hang-up, or after a minute with the caller
// told the game is busy. The write is not made and the log says so.
TEST_F(NodeLockTest, AWaitForALiveHolderEndsWithTheCall) {
  enum class Ending { Stop, HangUp, Minute };
  const struct {
    const char* name;
    Ending ending;
    long waited;
  } cases[] = {
      {"stop request", Ending::Stop, 2000},
      {"hang-up", Ending::HangUp, 3000},
      {"a minute", Ending::Minute, 60000 + 1000},  // and the message's second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.lock.Reset();
    platform.waited = 0;
    platform.logged.clear();
    platform.stopRequested = false;
    platform.ConnectLine();
    platform.line.carrier = true;
    Session().info.BaudRate = 38400;
    ComOpen(1);
    LockFile other;
    int error = 0;
    ASSERT_EQ(other.TryTake(LockFilePath(store), kLockFileContent, false, error), LockFile::Attempt::Taken);
    platform.afterDelay = [&](long waited) {
      if (waited == c.waited && c.ending == Ending::Stop) platform.stopRequested = true;
      if (waited == c.waited && c.ending == Ending::HangUp) platform.line.carrier = false;
    };
    bool written = false;
    std::optional<ProgramEnd> end;
    try {
      WithNodeLock(store, DataFile::Players, [&] { written = true; });
    } catch (const ProgramEnd& e) {
      end = e;
    }
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
    EXPECT_FALSE(end->runTimeError);
    EXPECT_FALSE(written);
    EXPECT_TRUE(NodeLockWaitAbandoned(store));
    EXPECT_EQ(platform.waited, c.waited);
    EXPECT_TRUE(other.Held());  // never broken
    ASSERT_EQ(platform.logged.size(), 1u);
    EXPECT_NE(platform.logged[0].find("data/FltMRLIN.Dat was not written"), std::string::npos) << platform.logged[0];
    EXPECT_EQ(ScreenShows(platform.Screen(), std::string(kGameBusyText)), c.ending == Ending::Minute);
    // The wait slept: a few hundred looks a minute, not thousands.
    EXPECT_LT(platform.delays.size(), 700u);
    platform.delays.clear();
    ComClose();
    EXPECT_EQ(other.Release(), 0);
    platform.Screen().ClearWindow();
  }
}

TEST_F(NodeLockTest, RebuildWaitsSilentlyForALiveHolder) {
  LockFile other;
  int error = 0;
  ASSERT_EQ(other.TryTake(LockFilePath(store), kLockFileContent, false, error), LockFile::Attempt::Taken);
  platform.afterDelay = [&](long waited) {
    if (waited == 100) {
      EXPECT_EQ(other.Release(), 0);
    }
  };
  RebuildHighScores(store);
  EXPECT_EQ(platform.waited, 100);
  EXPECT_FALSE(ScreenShows(platform.Screen(), "Waiting"));
}

TEST_F(NodeLockTest, StartUpRemovesOnlyAStaleLock) {
  bool live = true;
  MakeLockFileByHand();
  EXPECT_EQ(LockFile::RemoveIfStale(LockFilePath(store), live), 0);
  EXPECT_FALSE(live);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));

  LockFile other;
  int error = 0;
  ASSERT_EQ(other.TryTake(LockFilePath(store), kLockFileContent, false, error), LockFile::Attempt::Taken);
  EXPECT_EQ(LockFile::RemoveIfStale(LockFilePath(store), live), 0);
  EXPECT_TRUE(live);
  EXPECT_TRUE(fs::exists("data/busy.$$$"));
  EXPECT_EQ(other.Release(), 0);
  EXPECT_EQ(LockFile::RemoveIfStale(LockFilePath(store), live), 0);  // absent: no error
}

TEST_F(NodeLockTest, NestedLockIsTakenOnce) {
  test::WriteBytes("data/Stats.Dat", std::vector<std::uint8_t>(1263, 0));
  WithNodeLock(store, DataFile::HallOfFame, [&] {
    EXPECT_TRUE(NodeLockHeld(store));
    WithNodeLock(store, DataFile::Settings, [&] { EXPECT_TRUE(fs::exists("data/busy.$$$")); });
    EXPECT_TRUE(fs::exists("data/busy.$$$"));
  });
  EXPECT_FALSE(NodeLockHeld(store));
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
  EXPECT_EQ(platform.waited, 0);
}

TEST_F(NodeLockTest, LockIsReleasedWhenTheBodyEndsTheProgram) {
  EXPECT_THROW(WithNodeLock(store, DataFile::Players, [] { RunTimeError(kDiskWriteError); }), ProgramEnd);
  EXPECT_FALSE(NodeLockHeld(store));
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

// Real processes on one directory: every new player gets its own record
// and every jackpot change survives.
TEST_F(NodeLockTest, NodesAddingAndUpdatingAtOnceLoseNothing) {
  constexpr int kNodes = 6;
  constexpr int kUpdates = 40;
  LoadGameSettings(store);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PacedPlatform own;
      SetPlatform(&own);
      DoorSession ownSession{own};
      ownSession.info = Session().info;
      SetSession(&ownSession);
      int status = 0;
      try {
        PlayerRecord current;
        std::int32_t count = 0;
        for (int k = 0; k < 3; ++k) {
          FindOrAddPlayer(store, "Node " + std::to_string(node) + " player " + std::to_string(k), current, count);
        }
        GameSettings settings;
        for (int k = 0; k < kUpdates; ++k) {
          settings = UpdateGameSettings(store, settings, [](GameSettings& s) {
            s.JackpotAmount = s.JackpotAmount + SixByteReal::FromDouble(1);
          });
          current = UpdatePlayer(store, current, [](PlayerRecord& p) { p.RollsToday += 1; });
        }
      } catch (const ProgramEnd& end) {
        status = 10 + end.exitCode;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  GameSettings settings;
  ASSERT_TRUE(ReadGameSettings(store, 1, settings));
  EXPECT_EQ(settings.JackpotAmount.ToDouble(), 10000 + kNodes * kUpdates);
  ASSERT_EQ(CountPlayers(store), kNodes * 3);
  std::set<std::string> names;
  ScanPlayers(store, [&](std::int16_t position, const PlayerRecord& record) {
    EXPECT_EQ(record.RecordNumber, position);
    names.insert(record.PlayerName);
    bool last = record.PlayerName.ends_with("player 2");
    EXPECT_EQ(record.RollsToday, last ? kUpdates : 0) << record.PlayerName;
    return true;
  });
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kNodes * 3));
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

}  // namespace
}  // namespace fm
