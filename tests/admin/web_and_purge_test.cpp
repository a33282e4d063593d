// The tool's web and purge commands, in-process on small data directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/login.h"
#include "admin/admin.h"
#include "datafiles/datafiles.h"
#include "support/data_dir.h"
#include "support/door_test.h"
#include "support/tool_run.h"

namespace fm {
namespace {

using nlohmann::json;

SixByteReal R(double v) { return SixByteReal::FromDouble(v); }

using test::ToolRun;

class WebAndPurge : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    platform.date = CalendarDate{2026, 12, 23};
    platform.SetTime(15, 4, 5);
    LoadGameSettings(store);
  }

  ToolRun Admin(const std::vector<std::string>& args) {
    return test::RunTool(args);
  }

  void AddPlayer(const std::string& name, const std::function<void(PlayerRecord&)>& change) {
    PlayerRecord current;
    std::int32_t count = 0;
    ASSERT_EQ(FindOrAddPlayer(store, name, current, count), FindResult::Added);
    UpdatePlayer(store, current, change);
  }

  std::vector<std::string> PlayerNames() {
    std::vector<std::string> names;
    ScanPlayers(store, [&](std::int16_t position, const PlayerRecord& p) {
      EXPECT_EQ(p.RecordNumber, position) << p.PlayerName;
      names.push_back(p.PlayerName);
      return true;
    });
    return names;
  }

  accounts::LoginResult Login(const std::string& name, const std::string& password) {
    const bool isPlayer = [&] {
      bool found = false;
      ScanPlayers(store, [&](std::int16_t, const PlayerRecord& p) {
        found = found || SamePlayerName(p.PlayerName, name);
        return true;
      });
      return found;
    }();
    return accounts::LogIn(".", name, password, "192.0.2.1", isPlayer, 1'798'000'000, accounts::LimitSettings{}).result;
  }

  test::TempDataDir dir;
};

TEST_F(WebAndPurge, ABbsCallersNameIsOpenedToTheWebOnlyByALink) {
  AddPlayer("Sam Sysop", [](PlayerRecord& p) { p.TotalScore = R(5000); });
  EXPECT_EQ(Login("Sam Sysop", "guessed password"), accounts::LoginResult::NoMatch);

  const ToolRun link = Admin({"web", "link", "sam", "sysop", "--json"});
  ASSERT_EQ(link.code, 0) << link.err;
  const json linked = json::parse(link.out);
  EXPECT_EQ(linked["name"], "Sam Sysop");
  const std::string password = linked["password"];
  EXPECT_EQ(Login("Sam Sysop", password), accounts::LoginResult::Playing);

  // A second link, or one of a name nobody plays, changes nothing.
  EXPECT_EQ(Admin({"web", "link", "Sam Sysop"}).code, 1);
  EXPECT_EQ(Admin({"web", "link", "Nobody"}).code, 1);
  EXPECT_EQ(Admin({"web", "link", "Bad\x01Name"}).code, 2);

  // A new password: the old one no longer opens it.
  const ToolRun reset = Admin({"web", "reset-password", "SAM SYSOP"});
  ASSERT_EQ(reset.code, 0) << reset.err;
  const std::size_t at = reset.out.find("New password for Sam Sysop: ");
  ASSERT_NE(at, std::string::npos) << reset.out;
  const std::string fresh = reset.out.substr(at + 28, 19);
  EXPECT_EQ(Login("Sam Sysop", password), accounts::LoginResult::NoMatch);
  EXPECT_EQ(Login("Sam Sysop", fresh), accounts::LoginResult::Playing);

  const json list = json::parse(Admin({"web", "list", "--json"}).out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Sam Sysop");
  EXPECT_EQ(list[0]["linked"], true);
  EXPECT_EQ(list[0]["player"], true);
  EXPECT_NE(Admin({"web", "list"}).out.find("linked by the sysop"), std::string::npos);

  // Deleted, the name is a BBS caller's again; the player stays.
  EXPECT_EQ(Admin({"web", "delete", "Sam", "Sysop"}).code, 0);
  EXPECT_EQ(Admin({"web", "delete", "Sam", "Sysop"}).code, 1);
  EXPECT_EQ(Login("Sam Sysop", fresh), accounts::LoginResult::NoMatch);
  EXPECT_EQ(PlayerNames(), std::vector<std::string>{"Sam Sysop"});
}

TEST_F(WebAndPurge, UsageErrorsChangeNothing) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"web"},
                                             {"web", "rename", "x"},
                                             {"web", "link"},
                                             {"web", "list", "x"},
                                             {"purge"},
                                             {"purge", "--never-played", "--idle-days", "3"},
                                             {"purge", "--idle-days"},
                                             {"purge", "--idle-days", "0"},
                                             {"purge", "--idle-days", "x"},
                                             {"purge", "--idle-days=-4"},
                                             {"purge", "--everyone"},
                                             {"players", "--never-played"}}) {
    EXPECT_EQ(Admin(args).code, 2) << testing::PrintToString(args);
  }
}

TEST_F(WebAndPurge, PurgeTakesWholeRecordsAndRebuildsTheHighScores) {
  // Today is 12/23/26.
  struct Player {
    const char* name;
    double total;
    std::int16_t rollsToday;
    const char* lastPlayed;
    bool neverPlayed;  // removed by --never-played
    bool idleAWeek;    // removed by --idle-days 7
  };
  const Player players[] = {
      {"Fresh Visitor", 1000, 0, "12/23/26", true, false},
      {"Rolled Today", 1400, 3, "12/23/26", false, false},
      {"Back To Start", 1000, 2, "12/22/26", false, false},  // rolled on its day
      {"Never Came In", 1000, 0, "Never", true, true},
      {"Week Ago", 2500, 0, "12/16/26", false, true},
      {"Six Days", 2600, 0, "12/17/26", false, false},
      {"Last Year", 900, 0, "11/20/25", false, true},
      {"Nineties", 3000, 4, "06/01/95", false, true},
  };
  for (const Player& p : players) {
    AddPlayer(p.name, [&](PlayerRecord& r) {
      r.TotalScore = R(p.total);
      r.RollsToday = p.rollsToday;
      r.LastPlayed = p.lastPlayed;
    });
  }
  for (const bool never : {true, false}) {
    SCOPED_TRACE(never ? "--never-played" : "--idle-days 7");
    const ToolRun run = never ? Admin({"purge", "--never-played", "--json"}) : Admin({"purge", "--idle-days", "7", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> expected, removed;
    for (const Player& p : players) {
      const bool gone = p.neverPlayed || (!never && p.idleAWeek);
      const bool goneNow = never ? p.neverPlayed : (p.idleAWeek && !p.neverPlayed);
      if (!gone) expected.push_back(p.name);
      if (goneNow) removed.push_back(p.name);
    }
    EXPECT_EQ(PlayerNames(), expected);
    EXPECT_EQ(json::parse(run.out)["removed"], json(removed));
    // The high-score table is made from the players left.
    const HighScoreTable table = LoadHighScores(store);
    for (const std::string& name : removed)
      EXPECT_EQ(std::count(table.Names.begin(), table.Names.end(), name), 0) << name;
    EXPECT_EQ(table.Names[0], never ? "Nineties" : "Six Days");
  }
}

TEST_F(WebAndPurge, PurgeTakesTheWebAccountsOfThePlayersItRemovesButNotTheSysopsLinks) {
  const auto claim = [](const std::string& name) {
    return accounts::LogIn(".", name, "a password", "192.0.2.1", false, 1'798'000'000, {}).result;
  };
  // Web visitors claim their names, then the door makes them players.
  ASSERT_EQ(claim("Web Newcomer"), accounts::LoginResult::Claimed);
  ASSERT_EQ(claim("Web Player"), accounts::LoginResult::Claimed);
  ASSERT_EQ(claim("Never Reached"), accounts::LoginResult::Claimed);
  AddPlayer("Web Newcomer", [](PlayerRecord&) {});
  AddPlayer("Linked Caller", [](PlayerRecord&) {});
  AddPlayer("Web Player", [](PlayerRecord& p) {
    p.RollsToday = 5;
    p.TotalScore = R(1800);
  });
  ASSERT_EQ(Admin({"web", "link", "Linked Caller"}).code, 0);

  const ToolRun run = Admin({"purge", "--never-played"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("2 players removed, 1 left"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 web accounts removed"), std::string::npos) << run.out;
  const accounts::Loaded left = accounts::ReadAccountsFile(".");
  ASSERT_EQ(left.problem, "");
  EXPECT_EQ(accounts::FindAccount(left.accounts, "Web Newcomer"), nullptr);
  EXPECT_NE(accounts::FindAccount(left.accounts, "Web Player"), nullptr);
  EXPECT_NE(accounts::FindAccount(left.accounts, "Linked Caller"), nullptr);
  // An account claimed over a day ago whose visitor never reached the game
  // goes too.
  EXPECT_EQ(accounts::FindAccount(left.accounts, "Never Reached"), nullptr);
  EXPECT_EQ(PlayerNames(), std::vector<std::string>{"Web Player"});
}

}  // namespace
}  // namespace fm
