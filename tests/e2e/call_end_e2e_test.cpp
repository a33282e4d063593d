// The real program on a fresh board and at the ends of a call: who is the
// sysop, the month's champion, the minutes charged at a hang-up, damaged
// or misdated data kept whole, a caller who holds output with XOFF, and a
// node that waits for another node's lock. Pauses pass under faketime.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/record_file.h"
#include "game_caller.h"
#include "support/door_sys.h"

namespace fm {
namespace {

using test::GameCaller;
using test::PtySession;
using test::SessionOptions;
using test::TempDir;

constexpr int kTimeout = 30000;

// A DOOR.SYS of a remote caller on COM1 at 38,400 with this security level.
std::string RemoteDoorSys(const std::string& name, int security) {
  return test::DoorSysText({.name = name, .node = "1", .security = security});
}

// The caller on standard input and output of a terminal, as a BBS that
// hands the door its connection runs it.
SessionOptions RemoteCaller(const TempDir& dir, const std::string& name, int security,
                            const std::string& faketime = "+0 x20") {
  dir.Write("game.cfg", "GAP\r\ndrop\r\nSTDIO\r\n\r\n0\r\n");
  dir.Write("drop/DOOR.SYS", RemoteDoorSys(name, security));
  dir.Write("data/.keep", "");
  SessionOptions options;
  options.program = FM_BINARY;
  options.args = {"game.cfg"};
  options.workingDirectory = dir.path();
  if (test::HaveFaketime()) options.faketime = faketime;
  return options;
}

void SetSysopLevel(const TempDir& dir, std::int32_t level) {
  auto bytes = test::ReadAll(dir.File("data/Stats.Dat"));
  ASSERT_EQ(bytes.size(), kGameSettingsSize);
  std::array<std::uint8_t, kGameSettingsSize> record{};
  std::copy(bytes.begin(), bytes.end(), record.begin());
  GameSettings settings = GameSettings::Decode(record);
  settings.SysopLevel = level;
  const auto encoded = settings.Encode();
  dir.Write("data/Stats.Dat", std::string(encoded.begin(), encoded.end()));
}

void WritePlayers(const TempDir& dir, const std::vector<PlayerRecord>& players) {
  std::string bytes;
  for (const auto& p : players) {
    const auto encoded = p.Encode();
    bytes.append(encoded.begin(), encoded.end());
  }
  dir.Write("data/FltMRLIN.Dat", bytes);
}

// Whether the main menu this remote caller reaches offers the sysop menu.
bool RemoteCallerSeesTheSysopMenu(const TempDir& dir, int security) {
  PtySession session(RemoteCaller(dir, "Remote Caller", security));
  EXPECT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
  session.Send(" ");
  EXPECT_TRUE(session.WaitForText("Play Marlin", kTimeout)) << session.ScreenDump();
  session.Pump(200);
  const bool sysop = session.ScreenDump().find("Sysop Menu") != std::string::npos;
  session.Send("Q");
  EXPECT_TRUE(session.WaitForText("Quit to BBS", kTimeout)) << session.ScreenDump();
  session.Send("Q");
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
  return sysop;
}

TEST(FreshBoard, ARemoteCallerIsTheSysopOnlyOnceALevelIsSet) {
  TempDir dir;
  EXPECT_FALSE(RemoteCallerSeesTheSysopMenu(dir, 255)) << "level 0 on a fresh board made a caller the sysop";
  SetSysopLevel(dir, 100);
  EXPECT_TRUE(RemoteCallerSeesTheSysopMenu(dir, 255));
  EXPECT_FALSE(RemoteCallerSeesTheSysopMenu(dir, 30));
}

class CalendarCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
    test::WriteGameConfig(dir_);
    dir_.Write("data/.keep", "");
  }
  // One call by local logon on the date, quitting at the main menu.
  int CallOn(const std::string& date, const std::string& name) {
    std::vector<std::unique_ptr<GameCaller>> callers;
    callers.push_back(
        std::make_unique<GameCaller>(test::GameOptions(dir_.path(), "@" + date + " 10:00:00 x40"), name, 0, 7, false));
    EXPECT_TRUE(test::DriveAll(callers, 60000)) << callers[0]->session.ScreenDump();
    if (!callers[0]->Finished()) callers[0]->Kill();
    return callers[0]->exitCode;
  }
  TempDir dir_;
};

TEST_F(CalendarCalls, AJanuaryNewcomerIsNotDecembersChampion) {
  ASSERT_EQ(CallOn("1995-12-10", "December Player"), 0);
  auto players = test::ReadPlayers(dir_);
  ASSERT_EQ(players.size(), 1u);
  players[0].TotalScore = SixByteReal::FromDouble(500);
  WritePlayers(dir_, players);

  ASSERT_EQ(CallOn("1996-01-01", "January Newcomer"), 0);
  const HallOfFame hall = test::ReadHall(dir_);
  EXPECT_EQ(hall.Month, "Jan");
  EXPECT_EQ(hall.ChampionNames[11], "December Player");
  EXPECT_EQ(hall.ChampionScores[11].ToDouble(), 500);
  players = test::ReadPlayers(dir_);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].PlayerName, "January Newcomer");
  // December as it was, kept for the sysop.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("data/backup/rollover-1995-12/FltMRLIN.Dat")));
}

TEST_F(CalendarCalls, ADamagedMonthOrAWrongClockErasesNobody) {
  ASSERT_EQ(CallOn("1995-12-10", "Ann"), 0);
  ASSERT_EQ(CallOn("1995-12-11", "Bob"), 0);
  ASSERT_EQ(test::ReadPlayers(dir_).size(), 2u);
  const auto hall = test::ReadAll(dir_.File("data/HallFame.Dat"));

  // A month of three zero bytes: the run-time error, nothing erased.
  auto damaged = hall;
  damaged[0] = 3;
  damaged[1] = damaged[2] = damaged[3] = 0;
  dir_.Write("data/HallFame.Dat", std::string(damaged.begin(), damaged.end()));
  SessionOptions options = test::GameOptions(dir_.path(), "@1995-12-12 10:00:00 x40");
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Please enter your name: ", kTimeout)) << session.ScreenDump();
  session.Send("Ann\r");
  ASSERT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
  session.Send(" ");
  EXPECT_EQ(session.WaitForExit(kTimeout), 100) << session.ScreenDump();
  EXPECT_EQ(test::ReadPlayers(dir_).size(), 2u);
  const std::string log = dir_.Read("flintmarlin.log");
  EXPECT_NE(log.find("Runtime error 100: data/HallFame.Dat: the month"), std::string::npos) << log;
  EXPECT_NE(log.find("flintmarlin-admin check"), std::string::npos) << log;

  // The month whole again; a node whose clock shows November runs no
  // rollover, and the node on the right clock then finds December still.
  dir_.Write("data/HallFame.Dat", std::string(hall.begin(), hall.end()));
  ASSERT_EQ(CallOn("1995-11-05", "Ann"), 0);
  EXPECT_EQ(test::ReadHall(dir_).Month, "Dec");
  ASSERT_EQ(CallOn("1995-12-12", "Bob"), 0);
  EXPECT_EQ(test::ReadHall(dir_).Month, "Dec");
  EXPECT_EQ(test::ReadPlayers(dir_).size(), 2u);
  EXPECT_NE(dir_.Read("flintmarlin.log").find("no monthly rollover and no daily reset"), std::string::npos);
}

// A hang-up after minutes in the menu costs those minutes, as Quit would.
TEST(CallEnd, AHangUpChargesTheMinutesSpentInTheMenu) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  TempDir dir;
  test::WriteGameConfig(dir);
  dir.Write("data/.keep", "");
  PtySession session(test::GameOptions(dir.path(), "+0 x20"));
  ASSERT_TRUE(session.WaitForText("Please enter your name: ", kTimeout)) << session.ScreenDump();
  session.Send("Hang Up\r");
  ASSERT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
  session.Send(" ");
  ASSERT_TRUE(session.WaitForText("Play Marlin", kTimeout)) << session.ScreenDump();
  // Two and a half minutes at twenty times the speed.
  ASSERT_TRUE(session.WaitFor([&] { return session.ScreenText(25).find("Time Left : 28") != std::string::npos; },
                              kTimeout))
      << session.ScreenDump();
  session.Kill(SIGHUP);
  EXPECT_EQ(session.WaitForExit(kTimeout), 0);
  const auto players = test::ReadPlayers(dir);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_LE(players[0].MinutesLeft, 28);
  EXPECT_GE(players[0].MinutesLeft, 26);
}

// A call leaves no journal behind once its turns are stored, whether the
// caller quits or hangs up after a result.
TEST(CallEnd, NoJournalIsLeftAfterACallThatQuitsOrHangsUp) {
  for (bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "hang-up" : "quit");
    TempDir dir;
    test::WriteGameConfig(dir);
    dir.Write("data/.keep", "");
    if (hangUp) {
      GameCaller caller(test::GameOptions(dir.path(), "+0 x40"), "Hang Up", 5, 3);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeout);
      while (caller.turnsPlayed < 2 && !caller.Finished() && std::chrono::steady_clock::now() < deadline) {
        if (!caller.Poll()) ::usleep(2000);
      }
      ASSERT_EQ(caller.turnsPlayed, 2) << caller.failure << caller.session.ScreenDump();
      caller.session.Kill(SIGHUP);
      EXPECT_EQ(caller.session.WaitForExit(kTimeout), 0);
    } else {
      std::vector<std::unique_ptr<GameCaller>> callers;
      callers.push_back(std::make_unique<GameCaller>(test::GameOptions(dir.path(), "+0 x40"), "Quitter", 2, 3));
      ASSERT_TRUE(test::DriveAll(callers, kTimeout)) << callers[0]->session.ScreenDump();
      EXPECT_EQ(callers[0]->exitCode, 0);
    }
    ASSERT_EQ(test::ReadPlayers(dir).size(), 1u);
    EXPECT_GT(test::ReadPlayers(dir)[0].RollsToday, 0);
    const std::filesystem::path journals = dir.File("data/journal");
    std::string listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) listing += entry.path().string() + "\n";
    ASSERT_TRUE(std::filesystem::is_directory(journals)) << listing;
    EXPECT_TRUE(std::filesystem::is_empty(journals));
  }
}

// Ctrl-S and then silence: the node ends the call by itself at the idle
// limit, and at once on SIGTERM.
TEST(CallEnd, OutputHeldWithXoffStillEndsTheCall) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "idle limit");
    TempDir dir;
    PtySession session(RemoteCaller(dir, "Xoff Caller", 10, "+0 x40"));
    ASSERT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
    session.Send("\x13");
    if (bySignal) {
      session.Pump(500);
      session.Kill(SIGTERM);
      EXPECT_EQ(session.WaitForExit(5000), 0);
    } else {
      // Three minutes at forty times the speed, and a margin.
      EXPECT_EQ(session.WaitForExit(kTimeout), 0);
    }
    if (!session.exitCode()) session.Kill();
  }
}

// A node that finds another live node's lock: it never breaks it, ends the
// call by itself after a minute with the game busy, and at once on SIGTERM;
// the log says what was not written.
TEST(CallEnd, ANodeWaitingForALiveLockEndsByItselfAndOnSigterm) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "a minute");
    TempDir dir;
    SessionOptions options = RemoteCaller(dir, "Waiting Caller", 10, "+0 x20");
    LockFile holder;
    int error = 0;
    ASSERT_EQ(holder.TryTake(dir.File("data/busy.$$$"), "BUSY BUSY BUSY\r\n", false, error), LockFile::Attempt::Taken);
    PtySession session(options);
    if (bySignal) {
      // The settings file is made under the lock: the node waits there.
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      session.Kill(SIGTERM);
      EXPECT_EQ(session.WaitForExit(5000), 0);
    } else {
      EXPECT_TRUE(session.WaitForText("The game is busy", kTimeout)) << session.ScreenDump();
      EXPECT_EQ(session.WaitForExit(kTimeout), 0);
    }
    if (!session.exitCode()) session.Kill();
    EXPECT_TRUE(holder.Held());
    EXPECT_TRUE(std::filesystem::exists(dir.File("data/busy.$$$")));
    const std::string log = dir.Read("flintmarlin.log");
    EXPECT_NE(log.find("while waiting for the node lock"), std::string::npos) << log;
    EXPECT_NE(log.find("was not written"), std::string::npos) << log;
    EXPECT_EQ(holder.Release(), 0);
  }
}

}  // namespace
}  // namespace fm
