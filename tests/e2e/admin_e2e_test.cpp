// The sysop's tool as a sysop runs it: beside a node that plays, changing
// settings and removing a player while the node saves every turn; and
// repairing damaged files so that the door starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "game_caller.h"

namespace fm {
namespace {

using nlohmann::json;
using test::GameCaller;
using test::TempDir;

// Runs the admin program to its end on the test's directory, with 30 seconds as the limit. "-C"
// and the directory go in front of the command words, so callers pass only the command, such as
// {"check"}.
test::CapturedRun Tool(const TempDir& dir, std::vector<std::string> args) {
  test::SessionOptions options;
  options.program = FM_ADMIN_BINARY;
  options.args = {"-C", dir.path()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return test::RunCaptured(options, {}, 30000);
}

// Lays the encoded records end to end with no header. A record's number is its position in the
// file, counted from 0, so "Beta" in {"Alpha", "Beta"} gets number 1.
void WritePlayers(const TempDir& dir, const std::vector<std::string>& names) {
  std::string bytes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto record = NewPlayerRecordFor(static_cast<std::int16_t>(i), names[i]).Encode();
    bytes.append(record.begin(), record.end());
  }
  dir.Write("data/FltMRLIN.Dat", bytes);
}

// Tool and node are separate processes writing the same settings and player files. A write lost on
// either side shows up when the files are compared at the end with what the test counted.
TEST(AdminTool, SetsValuesAndDeletesAPlayerWhileANodePlaysAndNothingIsLost) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  TempDir dir;
  test::WriteGameConfig(dir);
  WritePlayers(dir, {"Alpha", "Beta"});
  std::vector<std::unique_ptr<GameCaller>> callers;
  callers.push_back(std::make_unique<GameCaller>(test::GameOptions(dir.path(), "+0 x40"), "Node Caller", 30, 99));
  GameCaller& node = *callers[0];

  // These variables hold the last value given to the tool. They change before the tool runs, so
  // after the loop they are what the settings file must hold.
  int runs = 0, level = 0;
  bool deleted = false, bells = true;
  std::int16_t rolls = 100;
  auto next = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::DriveAll(callers, 120000, [&] {
    // The tool blocks this callback while it runs. The limit keeps starts at least 100 ms apart,
    // and no run starts once the node has finished.
    if (node.Finished() || std::chrono::steady_clock::now() < next) return;
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::vector<std::string> args;
    // The delete waits for 8 turns, so the node's own record, number 2 behind Alpha and Beta, is
    // in use when it moves. The lower-case name must still find "Alpha". The delete takes the
    // place of one setting in the rotation.
    if (!deleted && node.turnsPlayed >= 8) {
      args = {"delete", "alpha"};
      deleted = true;
    } else if (runs % 3 == 0) {
      args = {"set", "sysop-level", std::to_string(++level)};
    } else if (runs % 3 == 1) {
      // Switching between 200 and 100 makes each of these runs a real change to the file.
      rolls = rolls == 100 ? 200 : 100;
      args = {"set", "rolls-per-day", std::to_string(rolls)};
    } else {
      bells = !bells;
      args = {"set", "bells", bells ? "on" : "off"};
    }
    const test::CapturedRun run = Tool(dir, args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << " " << args[1] << ": " << run.err;
    ++runs;
  }));
  ASSERT_EQ(node.failure, "");
  EXPECT_EQ(node.exitCode, 0);
  EXPECT_EQ(node.turnsPlayed, 30);
  EXPECT_TRUE(deleted);
  // Ten runs, one of them the delete, leave at least two changes of each of the three settings.
  EXPECT_GE(runs, 10);

  const auto players = test::ReadPlayers(dir);
  ASSERT_EQ(players.size(), 2u);
  // With Alpha gone, Beta moves from 1 to 0 and the node's caller from 2 to 1. The node must go on
  // saving at the new place, or its total and 30 rolls would be missing here.
  EXPECT_EQ(players[0].PlayerName, "Beta");
  EXPECT_EQ(players[1].PlayerName, "Node Caller");
  EXPECT_EQ(players[1].RecordNumber, 1);
  EXPECT_EQ(players[1].TotalScore.ToDouble(), node.lastTotal);
  EXPECT_EQ(players[1].RollsToday, 30);

  // The jackpot in this same read balances the score below: from 1000 and 10000, a lost bet of 50
  // gives -50 + 50 = 0.
  const GameSettings s = test::ReadSettings(dir);
  EXPECT_EQ(s.SysopLevel, level);
  EXPECT_EQ(s.RollsPerDay, rolls);
  EXPECT_EQ(s.BellsOn, bells);
  // Wins and new jackpots make points; losses only move them into the jackpot.
  EXPECT_EQ(players[1].TotalScore.ToDouble() - 1000 + s.JackpotAmount.ToDouble() - 10000,
            node.wins + 10000.0 * node.jackpots);
  EXPECT_FALSE(std::filesystem::exists(dir.File("data/busy.$$$")));

  // The tool's own view of the same files.
  const test::CapturedRun listed = Tool(dir, {"players", "--json"});
  ASSERT_EQ(listed.exitCode, 0);
  const json list = json::parse(listed.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["name"], "Node Caller");
  EXPECT_EQ(list[1]["number"], 1);
  EXPECT_EQ(list[1]["total_score"], node.lastTotal);
  EXPECT_EQ(Tool(dir, {"check"}).exitCode, 0);
}

TEST(AdminTool, RepairLetsTheDoorStartAgain) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs faketime";
  TempDir dir;
  test::WriteGameConfig(dir);
  dir.Write("data/.keep", "");
  {
    // The scope ends the first caller's session before the files are damaged.
    std::vector<std::unique_ptr<GameCaller>> first;
    first.push_back(std::make_unique<GameCaller>(test::GameOptions(dir.path(), "+0 x40"), "First Caller", 3, 5));
    ASSERT_TRUE(test::DriveAll(first, 60000));
    ASSERT_EQ(first[0]->exitCode, 0);
  }
  // Read before the damage, as the value the repair must bring back.
  const double jackpot = test::ReadSettings(dir).JackpotAmount.ToDouble();
  // A settings file cut short (the jackpot still in it), a torn player
  // record and a lock left by a node that died.
  std::string settings = dir.Read("data/Stats.Dat");
  dir.Write("data/Stats.Dat", settings.substr(0, 1200));
  dir.Write("data/FltMRLIN.Dat", dir.Read("data/FltMRLIN.Dat") + std::string(37, 'x'));
  dir.Write("data/busy.$$$", "BUSY BUSY BUSY\r\n");

  {
    test::PtySession door(test::GameOptions(dir.path(), "+0 x40"));
    ASSERT_TRUE(door.WaitForText("Please enter your name: ", 30000));
    door.Send("First Caller\r");
    EXPECT_EQ(door.WaitForExit(30000), 100) << "the door stops on the damaged settings file";
  }

  const test::CapturedRun check = Tool(dir, {"check", "--json"});
  EXPECT_EQ(check.exitCode, 1);
  // A set, because one file may have several findings and their order does not matter.
  std::set<std::string> files;
  const json found = json::parse(check.out);
  for (const json& f : found["findings"]) files.insert(f["file"].get<std::string>());
  EXPECT_EQ(files, (std::set<std::string>{"data/Stats.Dat", "data/FltMRLIN.Dat"}))
      << "the door's start-up took the lock file away\n" << check.out << check.err;

  const test::CapturedRun repair = Tool(dir, {"repair"});
  EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("Copied data/FltMRLIN.Dat data/Stats.Dat"), std::string::npos) << repair.out;
  EXPECT_EQ(test::ReadSettings(dir).JackpotAmount.ToDouble(), jackpot);

  std::vector<std::unique_ptr<GameCaller>> again;
  again.push_back(std::make_unique<GameCaller>(test::GameOptions(dir.path(), "+0 x40"), "First Caller", 2, 6));
  ASSERT_TRUE(test::DriveAll(again, 60000));
  EXPECT_EQ(again[0]->failure, "");
  EXPECT_EQ(again[0]->exitCode, 0);
  // One record means that the caller was found again under the same name and that the 37 stray
  // bytes did not become a second player.
  EXPECT_EQ(test::ReadPlayers(dir).size(), 1u);
  const test::CapturedRun after = Tool(dir, {"check"});
  EXPECT_EQ(after.exitCode, 0) << after.out;
}

}  // namespace
}  // namespace fm
