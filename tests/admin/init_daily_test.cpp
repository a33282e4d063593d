// flintmarlin-admin init and daily, run in-process: the door directory
// init makes for each BBS, what it refuses and what it keeps; the day's
// steps daily runs without a caller.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "admin/init_command.h"
#include "datafiles/datafiles.h"
#include "datafiles/bulletin.h"
#include "support/data_dir.h"
#include "support/door_test.h"
#include "support/tool_run.h"

namespace fm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::ToolRun;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InitTest : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    platform.date = CalendarDate{2026, 12, 23};
    platform.SetTime(15, 4, 5);
  }
  void TearDown() override {
    admin::SetQuestionInput(nullptr);
    test::DoorTest::TearDown();
  }

  ToolRun Admin(const std::vector<std::string>& args) {
    ToolRun run = test::RunTool(args);
    // init and -C leave the tool in the door directory, as a process would
    // end there; each run here starts from the test's own directory.
    fs::current_path(dir.path());
    return run;
  }

  std::int32_t SysopLevelIn(const fs::path& door) {
    const json settings = json::parse(Admin({"-C", door.string(), "settings", "--json"}).out);
    return settings["sysop_level"].get<std::int32_t>();
  }

  test::TempDataDir dir{false};
};

// One case per BBS: what goes into each node's configuration and its
// name, the menu entry's own words (the BBS's node placeholder among them)
// and the start script for a BBS that runs one.
struct BbsCase {
  std::string bbs;
  std::string line1;
  std::string configPrefix;
  std::string node2DropDirectory;
  std::int32_t usualSysopLevel;
  std::string script;
  std::vector<std::string> menuEntryHas;
};

const std::vector<BbsCase> kBbsCases = {
    {"enigma", "DOOR32", "enigma-node", "/opt/enigma-bbs/drop/node2", 100, "flintmarlin-enigma",
     {"module: abracadabra", "dropFileType: DOOR32", "/flintmarlin-enigma\n", "args: [ \"{node}\" ]",
      "io: stdio", "encoding: utf8", "action: @menu:doorFlintMarlin"}},
    {"synchronet", "DOOR32", "sbbs-node", "/sbbs/node2", 90, "",
     {"Command Line                /usr/bin/flintmarlin ", "/sbbs-node%#.cfg\n", "I/O Method                  Standard",
      "BBS Drop File Type          Mystic DOOR32.SYS", "Place Drop File In          Node Directory"}},
    {"mystic", "DOOR32", "mystic-node", "/mystic/temp2", 255, "", {"D3", "/usr/bin/flintmarlin ", "/mystic-node%3.cfg --dir="}},
    {"wwiv", "WWIV", "wwiv-node", "/opt/wwiv/e/2/temp", 255, "",
     {"//CE at the main menu", "B) Filename      /usr/bin/flintmarlin wwiv-node%N.cfg --dir=/", "E) Exec Mode     STDIO",
      "F) Launch From   BBS Root Directory"}},
    {"talisman", "DOOR32", "talisman-node", "/opt/talisman/temp/2", 0, "flintmarlin-talisman",
     {"command = \"RUNDOOR\"", "/flintmarlin-talisman\""}},
    {"door32", "DOOR32", "node", "/var/bbs/drop/2", 0, "flintmarlin-node", {"DOOR32.SYS", "/flintmarlin-node N"}},
    {"doorsys", "GAP", "node", "/var/bbs/drop/2", 0, "flintmarlin-node", {"DOOR.SYS", "/flintmarlin-node N"}},
};

TEST_F(InitTest, EachBbsGetsItsNodeConfigurationsMenuEntryAndSysopLevel) {
  for (const BbsCase& c : kBbsCases) {
    SCOPED_TRACE(c.bbs);
    const fs::path door = dir.path() / ("door-" + c.bbs);
    std::vector<std::string> args = {"init", door.string(), "--bbs", c.bbs, "--nodes", "3", "--door",
                                     "/usr/bin/flintmarlin"};
    if (c.bbs == "door32" || c.bbs == "doorsys") {
      args.insert(args.end(), {"--drop-dir", "/var/bbs/drop/{node}"});
    }
    const ToolRun run = Admin(args);
    ASSERT_EQ(run.code, 0) << run.err;

    for (int node : {1, 3}) {
      const std::string config = Text(door / (c.configPrefix + std::to_string(node) + ".cfg"));
      EXPECT_EQ(config.substr(0, config.find('\n') + 1), c.line1 + "\n");
    }
    EXPECT_EQ(Text(door / (c.configPrefix + "2.cfg")),
              c.line1 + "\n" + c.node2DropDirectory + "\nSTDIO\nFlintMARLIN node=2 names=real\n0\n");
    EXPECT_FALSE(fs::exists(door / (c.configPrefix + "4.cfg")));

    const std::string entry = Text(door / admin::kMenuEntryFileName);
    EXPECT_TRUE(Has(run.out, entry));
    for (const std::string& words : c.menuEntryHas) EXPECT_TRUE(Has(entry, words)) << words << "\n" << entry;
    EXPECT_TRUE(Has(entry, door.string() + "/" + c.configPrefix) || !c.script.empty()) << entry;
    for (const char* name : {"@DOOR@", "@DIR@", "@SCRIPT@", "@CONFIG@"}) EXPECT_FALSE(Has(entry, name)) << name;

    int scripts = 0;
    for (const auto& file : fs::directory_iterator(door)) scripts += file.path().filename().string().starts_with("flintmarlin-");
    EXPECT_EQ(scripts, c.script.empty() ? 0 : 1);
    if (!c.script.empty()) {
      const fs::path script = door / c.script;
      const std::string text = Text(script);
      EXPECT_TRUE(Has(text, "exec '/usr/bin/flintmarlin' '" + door.string() + "/" + c.configPrefix + "'\"$1\"'.cfg' --dir='" +
                                door.string() + "'"))
          << text;
      EXPECT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);
      EXPECT_TRUE(Has(entry, script.string()));
    }

    EXPECT_EQ(SysopLevelIn(door), c.usualSysopLevel);
    const ToolRun check = Admin({"-C", door.string(), "check"});
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_TRUE(fs::exists(door / "data/Stats.Dat"));
    EXPECT_TRUE(fs::exists(door / "data/HighScor.Dat"));
    EXPECT_TRUE(fs::exists(door / "data/HallFame.Dat"));
  }
}

TEST_F(InitTest, TheStartScriptRunsTheDoorForTheNodeGivenAndNothingElse) {
  // A stand-in for the door that says what it was given.
  const fs::path fakeDoor = dir.path() / "fake-door";
  {
    std::ofstream out(fakeDoor);
    out << "#!/bin/sh\necho \"$*\"\n";
  }
  fs::permissions(fakeDoor, fs::perms::owner_all);
  const fs::path door = dir.path() / "door dir";
  ASSERT_EQ(Admin({"init", door.string(), "--bbs", "talisman", "--nodes", "2", "--door", fakeDoor.string()}).code, 0);
  const fs::path script = door / "flintmarlin-talisman";
  // As Talisman starts it: in its own directory, the node and the socket after it.
  const std::string command = "cd / && '" + script.string() + "' 2 7";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512] = {};
  const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(std::string(buffer, got), (door / "talisman-node2.cfg").string() + " --dir=" + door.string() + "\n");

  for (const char* node : {"'x; echo'", "''", "'1 2'"}) {
    const std::string refused = "'" + script.string() + "' " + node + " 2>/dev/null";
    EXPECT_NE(std::system(refused.c_str()), 0) << node;
  }

  // A node init did not make: the caller (on standard output) is told.
  pipe = ::popen(("'" + script.string() + "' 3 7 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  const std::size_t told = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  EXPECT_NE(::pclose(pipe), 0);
  EXPECT_EQ(std::string(buffer, told), "\r\nFlintMARLIN is not set up for node 3: please tell the sysop.\r\n");
}

// What would not work as asked is said when init runs, and init still
// makes the directory: a sysop may mean it (one node's drop files moved
// by hand) or mend it by running init again.
TEST_F(InitTest, WarnsOfOneDropFileForManyNodesAndOfACommandLineTheBbsWouldCut) {
  const auto warnings = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"init"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--json");
    const ToolRun run = Admin(all);
    EXPECT_EQ(run.code, 0) << run.err;
    return json::parse(run.out)["warnings"];
  };
  const std::string shared = (dir.path() / "shared").string();
  const json one = warnings({shared, "--bbs", "door32", "--nodes", "2", "--drop-dir", "/var/bbs/drop"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(Has(one[0], "/var/bbs/drop has no {node}: all 2 nodes would read the drop file")) << one;
  EXPECT_TRUE(warnings({shared, "--bbs", "door32", "--nodes", "1", "--drop-dir", "/var/bbs/drop"}).empty());
  EXPECT_TRUE(warnings({shared, "--bbs", "door32", "--nodes", "2", "--drop-dir", "/var/bbs/{node}"}).empty());
  const ToolRun text = Admin({"init", shared, "--bbs", "door32", "--nodes", "3", "--drop-dir", "/var/bbs/drop"});
  EXPECT_TRUE(Has(text.err, "flintmarlin-admin: warning: --drop-dir /var/bbs/drop has no {node}")) << text.err;

  // WWIV keeps 79 characters of a chain's command line: the configuration
  // is named within the door directory, and a directory too deep is said.
  const fs::path near = dir.path() / "w";
  EXPECT_TRUE(warnings({near.string(), "--bbs", "wwiv", "--nodes", "2", "--door", "/usr/bin/flintmarlin"}).empty());
  const std::string entry = Text(near / admin::kMenuEntryFileName);
  const std::string command = "/usr/bin/flintmarlin wwiv-node%N.cfg --dir=" + near.string();
  EXPECT_TRUE(Has(entry, "B) Filename      " + command + "\n")) << entry;
  ASSERT_LE(command.size(), 79u);
  const fs::path deep = dir.path() / std::string(60, 'd');
  const json cut = warnings({deep.string(), "--bbs", "wwiv", "--nodes", "2", "--door", "/usr/bin/flintmarlin"});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_TRUE(Has(cut[0], "characters and WWIV keeps 79: it would be cut")) << cut;
}

TEST_F(InitTest, TheSysopLevelHintNamesTheDoorDirectory) {
  const fs::path door = dir.path() / "door";
  const ToolRun run = Admin({"init", door.string(), "--bbs", "door32", "--nodes", "1", "--drop-dir", "/d",
                             "--sysop-level", "0"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "set it with flintmarlin-admin -C " + door.string() + " set sysop-level N")) << run.out;
}

TEST_F(InitTest, RefusesABadCommandLineAndMakesNothing) {
  const std::vector<std::vector<std::string>> bad = {
      {"init"},
      {"init", "door"},
      {"init", "door", "--bbs", "synchronet"},
      {"init", "door", "--nodes", "2"},
      {"init", "door", "--bbs", "pcboard", "--nodes", "2"},
      {"init", "door", "--bbs", "synchronet", "--nodes", "0"},
      {"init", "door", "--bbs", "synchronet", "--nodes", "256"},
      {"init", "door", "--bbs", "synchronet", "--nodes", "two"},
      {"init", "door", "--bbs", "synchronet", "--nodes", "2", "--sysop-level", "32001"},
      {"init", "door", "--bbs", "synchronet", "--nodes", "2", "--sysop-level", "-5"},
      {"init", "door", "--bbs", "door32", "--nodes", "2"},
      {"init", "door", "--bbs", "synchronet", "--nodes", "2", "--drop-dir", "/sbbs/node{node}\n/x"},
      {"init", "it's", "--bbs", "synchronet", "--nodes", "2"},
      {"init", "door", "other", "--bbs", "synchronet", "--nodes", "2"},
      {"init", "door", "--bbs", "synchronet", "--nodes", "2", "--colour", "blue"},
      {"init", "door", "--bbs"},
  };
  for (const auto& args : bad) {
    const ToolRun run = Admin(args);
    std::string line;
    for (const std::string& a : args) line += a + " ";
    EXPECT_EQ(run.code, 2) << line;
    EXPECT_TRUE(Has(run.err, "nothing was changed")) << line << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "door")) << line;
  }
}

TEST_F(InitTest, AnExistingDoorDirectoryKeepsItsDataAndConfigurations) {
  const fs::path door = dir.path() / "door";
  ASSERT_EQ(Admin({"init", door.string(), "--bbs", "synchronet", "--nodes", "2", "--sysop-level", "120"}).code, 0);
  {
    std::ofstream out(door / "sbbs-node1.cfg", std::ios::trunc);
    out << "GAP\n/my/own/node1\nSTDIO\nmine\n0\n";
  }
  fs::current_path(door);
  PlayerRecord player;
  std::int32_t count = 0;
  ASSERT_EQ(FindOrAddPlayer(store, "Mary Jones", player, count), FindResult::Added);
  const auto players = test::FileBytes(door / "data/FltMRLIN.Dat");
  fs::current_path(dir.path());

  const ToolRun again = Admin({"init", door.string(), "--bbs", "synchronet", "--nodes", "3"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(test::FileBytes(door / "data/FltMRLIN.Dat"), players);
  EXPECT_EQ(Text(door / "sbbs-node1.cfg"), "GAP\n/my/own/node1\nSTDIO\nmine\n0\n");
  EXPECT_EQ(Text(door / "sbbs-node3.cfg"), "DOOR32\n/sbbs/node3\nSTDIO\nFlintMARLIN node=3 names=real\n0\n");
  EXPECT_EQ(SysopLevelIn(door), 120) << "a level set earlier stays without --sysop-level";

  ASSERT_EQ(Admin({"init", door.string(), "--bbs", "synchronet", "--nodes", "1", "--sysop-level", "95"}).code, 0);
  EXPECT_EQ(SysopLevelIn(door), 95);
}

TEST_F(InitTest, AsksForTheSysopLevelOnATerminal) {
  struct Case {
    std::string answers;
    std::int32_t level;
  };
  const std::vector<Case> cases = {{"\n", 100}, {"250\n", 250}, {"lots\n40000\n7\n", 7}, {"", 100}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    std::istringstream answers(c.answers);
    admin::SetQuestionInput(&answers);
    const fs::path door = dir.path() / ("door" + std::to_string(++n));
    const ToolRun run = Admin({"init", door.string(), "--bbs", "enigma", "--nodes", "1"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "Security level of your sysop account on ENiGMA"));
    EXPECT_EQ(SysopLevelIn(door), c.level);
  }
}

TEST_F(InitTest, OtherCommandsInADirectoryWithoutDataPointAtInit) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"players"}, {"daily"}, {"set", "sysop-level", "100"}, {"-C", "nowhere", "top"}}) {
    const ToolRun run = Admin(args);
    EXPECT_EQ(run.code, 3) << args[0];
    EXPECT_TRUE(Has(run.err, "flintmarlin-admin init")) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
  }
}

// daily on a door directory with players, on the fake platform's clock.
class DailyTest : public InitTest {
 protected:
  void SetUp() override {
    InitTest::SetUp();
    door = dir.path() / "door";
    ASSERT_EQ(Admin({"init", door.string(), "--bbs", "synchronet", "--nodes", "1", "--sysop-level", "90"}).code, 0);
    fs::current_path(door);
    for (const auto& [name, score] : std::vector<std::pair<std::string, double>>{{"Ann", 700}, {"Bob", 9000}}) {
      PlayerRecord current;
      std::int32_t count = 0;
      FindOrAddPlayer(store, name, current, count);
      UpdatePlayer(store, current, [score = score](PlayerRecord& p) {
        p.TotalScore = SixByteReal::FromDouble(score);
        p.LastPlayed = "12/23/26";
      });
    }
    // Ann holds the day's high of the 23rd.
    GameSettings settings = LoadGameSettings(store);
    settings.TodayHighName = "Ann";
    settings.TodayHighDate = "12/23/26";
    settings.TodayHighScore = SixByteReal::FromDouble(300);
    WriteGameSettings(store, settings);
    fs::current_path(dir.path());
  }

  json Daily() {
    const ToolRun run = Admin({"-C", door.string(), "daily", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    return json::parse(run.out);
  }

  std::vector<std::pair<std::string, double>> Players() {
    fs::current_path(door);
    std::vector<std::pair<std::string, double>> players;
    ScanPlayers(store, [&](std::int16_t, const PlayerRecord& p) {
      players.emplace_back(p.PlayerName, p.TotalScore.ToDouble());
      return true;
    });
    fs::current_path(dir.path());
    return players;
  }

  fs::path door;
};

TEST_F(DailyTest, ANewDayPaysTheDaysHighOnceAndWritesTheBulletin) {
  json same = Daily();
  EXPECT_TRUE(same["bonus_paid_to"].is_null()) << "the same day pays nothing";
  EXPECT_TRUE(fs::exists(door / kBulletinFileName));

  platform.date = CalendarDate{2026, 12, 24};
  json next = Daily();
  EXPECT_EQ(next["bonus_paid_to"], "Ann");
  EXPECT_FALSE(next["month_rolled_over"].get<bool>());
  EXPECT_EQ(Players(), (std::vector<std::pair<std::string, double>>{{"Ann", 5700}, {"Bob", 9000}}));
  json again = Daily();
  EXPECT_TRUE(again["bonus_paid_to"].is_null());
  EXPECT_EQ(Players()[0].second, 5700) << "paid once";
  // Each player's own day starts at their call, not here.
  fs::current_path(door);
  EXPECT_EQ(ReadPlayer(store, 1).LastPlayed, "12/23/26");
}

TEST_F(DailyTest, ANewMonthEntersTheChampionBacksUpAndStartsANewGame) {
  platform.date = CalendarDate{2027, 1, 2};
  const ToolRun run = Admin({"-C", door.string(), "daily"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "Dec's champion Bob entered the hall of fame")) << run.out;
  EXPECT_TRUE(fs::exists(door / "data/backup/rollover-2026-12/FltMRLIN.Dat"));
  EXPECT_TRUE(Players().empty());
  const json top = json::parse(Admin({"-C", door.string(), "top", "--json"}).out);
  EXPECT_EQ(top["month"], "Jan");
  EXPECT_EQ(top["hall_of_fame"][11]["name"], "Bob");
  EXPECT_EQ(top["hall_of_fame"][11]["score"], 9000);
  EXPECT_FALSE(Daily()["month_rolled_over"].get<bool>()) << "once a month";
}

// A step that fails is named by the file it failed on, as the system names
// it, on standard error and in the door's log alike.
TEST_F(DailyTest, AFailedStepNamesItsOwnFileOnStandardErrorAndInTheDoorsLog) {
  std::ofstream(door / "data/backup") << "not a folder";
  platform.date = CalendarDate{2027, 1, 2};
  const ToolRun run = Admin({"-C", door.string(), "daily"});
  EXPECT_EQ(run.code, kPathNotFound);
  const std::string said = "data/backup/rollover-2026-12: run-time error 3 (path not found; ";
  EXPECT_TRUE(Has(run.err, "flintmarlin-admin: " + said)) << run.err;
  EXPECT_FALSE(Has(run.err, "\\")) << run.err;
  const std::string log = Text(door / "flintmarlin.log");
  EXPECT_TRUE(Has(log, "2027-01-02 15:04:05 flintmarlin-admin: " + said)) << log;
}

// The tool's lines in the door's log are written as the door writes its
// own: never through a link put in the log's place (it used to follow one),
// and with the control bytes a line may carry shown, not sent.
TEST_F(DailyTest, TheToolsLogLinesFollowTheDoorsRules) {
  std::ofstream(door / "data/backup") << "not a folder";
  platform.date = CalendarDate{2027, 1, 2};
  std::ofstream(dir.path() / "elsewhere") << "kept\n";
  fs::create_symlink(dir.path() / "elsewhere", door / "flintmarlin.log");
  EXPECT_EQ(Admin({"-C", door.string(), "daily"}).code, kPathNotFound);
  EXPECT_EQ(Text(dir.path() / "elsewhere"), "kept\n");
  EXPECT_TRUE(fs::is_symlink(door / "flintmarlin.log"));

  fs::remove(door / "flintmarlin.log");
  fs::current_path(door);
  admin::LogToDoorLog("a name with \x1b[2J, a bell\a and a\ttab\r\n");
  fs::current_path(dir.path());
  EXPECT_EQ(Text(door / "flintmarlin.log"), "2027-01-02 15:04:05 a name with \u2190[2J, a bell and a\ttab\n");
}

// The tool run as root on a door directory of the BBS's user: what it makes
// (the month's files and backup, the bulletin, the web accounts and their
// lock, a repair's backup) is that user's, and check finds what is not.
TEST_F(DailyTest, WhatTheToolMakesAsRootBelongsToTheDoorDirectorysOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  const uid_t bbsUser = 4242;
  const gid_t bbsGroup = 4243;
  std::vector<fs::path> entries{door};
  for (const auto& entry : fs::recursive_directory_iterator(door)) entries.push_back(entry.path());
  for (const fs::path& entry : entries) ASSERT_EQ(::lchown(entry.c_str(), bbsUser, bbsGroup), 0) << entry;

  platform.date = CalendarDate{2027, 1, 2};
  ASSERT_EQ(Admin({"-C", door.string(), "daily"}).code, 0);
  ASSERT_EQ(Admin({"-C", door.string(), "bulletin"}).code, 0);
  fs::current_path(door);
  PlayerRecord sam;
  std::int32_t count = 0;
  FindOrAddPlayer(store, "Sam", sam, count);
  fs::current_path(dir.path());
  const ToolRun link = Admin({"-C", door.string(), "web", "link", "Sam"});
  ASSERT_EQ(link.code, 0) << link.err;
  fs::resize_file(door / "data/Stats.Dat", 1100);
  const ToolRun repair = Admin({"-C", door.string(), "repair"});
  ASSERT_EQ(repair.code, 0) << repair.err;

  EXPECT_TRUE(fs::exists(door / "data/backup/rollover-2026-12/FltMRLIN.Dat"));
  EXPECT_TRUE(fs::exists(door / "web-accounts.json"));
  for (const auto& entry : fs::recursive_directory_iterator(door)) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, bbsUser) << entry.path();
    EXPECT_EQ(st.st_gid, bbsGroup) << entry.path();
  }
  const ToolRun sound = Admin({"-C", door.string(), "check"});
  EXPECT_EQ(sound.code, 0) << sound.out;

  // Made by root before: named, with who has it, and left as it is.
  ASSERT_EQ(::lchown((door / "data/HighScor.Dat").c_str(), 0, 0), 0);
  fs::permissions(door / "data/HighScor.Dat", fs::perms(0644));
  ASSERT_EQ(::lchown((door / "data/backup").c_str(), 0, 0), 0);
  const ToolRun check = Admin({"-C", door.string(), "check"});
  EXPECT_EQ(check.code, 1);
  EXPECT_TRUE(Has(check.out, "data/HighScor.Dat")) << check.out;
  EXPECT_TRUE(Has(check.out, "root:root 0644, not writable by 4242")) << check.out;
  EXPECT_TRUE(Has(check.out, "data/backup:")) << check.out;
  EXPECT_FALSE(Has(check.out, "data/Stats.Dat")) << check.out;
}

TEST_F(DailyTest, AClockBehindTheDataChangesNothing) {
  platform.date = CalendarDate{2026, 11, 30};
  const json result = Daily();
  EXPECT_TRUE(result["clock_behind"].get<bool>());
  EXPECT_FALSE(result["month_rolled_over"].get<bool>());
  EXPECT_EQ(Players().size(), 2u);
}

}  // namespace
}  // namespace fm
