// The sysop's tool run in-process on small data directories: each command,
// its JSON read back, and a table of damaged files for check and repair.
#include "admin/admin.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "datafiles/turn_journal.h"
#include "door/door.h"
#include "platform/fake/fake_platform.h"
#include "datafiles/bulletin.h"
#include "support/data_dir.h"
#include "support/door_test.h"
#include "support/tool_run.h"

namespace fm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FileBytes;
using Bytes = std::vector<std::uint8_t>;

SixByteReal R(double v) { return SixByteReal::FromDouble(v); }

using test::ToolRun;

class AdminTest : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    platform.date = CalendarDate{2026, 12, 23};
    platform.SetTime(15, 4, 5);
  }

  ToolRun Admin(const std::vector<std::string>& args) {
    return test::RunTool(args);
  }

  json AdminJson(std::vector<std::string> args, int expectedCode = 0) {
    args.push_back("--json");
    const ToolRun run = Admin(args);
    EXPECT_EQ(run.code, expectedCode) << run.err;
    return json::parse(run.out);
  }

  // Players in file order, each with a total score, through the door's own
  // operations; the settings, high scores and hall of fame made as a first
  // call makes them.
  void MakeGame(const std::vector<std::pair<std::string, double>>& players) {
    LoadGameSettings(store);
    for (const auto& player : players) {
      PlayerRecord current;
      std::int32_t count = 0;
      ASSERT_EQ(FindOrAddPlayer(store, player.first, current, count), FindResult::Added);
      const double score = player.second;
      UpdatePlayer(store, current, [score](PlayerRecord& p) { p.TotalScore = R(score); });
    }
    LoadHighScores(store);
    LoadHallOfFame(store);
  }

  std::vector<PlayerRecord> StoredPlayers() {
    std::vector<PlayerRecord> players;
    ScanPlayers(store, [&](std::int16_t, const PlayerRecord& p) {
      players.push_back(p);
      return true;
    });
    return players;
  }

  std::map<std::string, Bytes> AllFiles() {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator("data")) {
      if (entry.is_regular_file()) files[entry.path().string()] = FileBytes(entry.path());
    }
    if (fs::exists(kBulletinFileName)) files[kBulletinFileName] = FileBytes(kBulletinFileName);
    return files;
  }

  test::TempDataDir dir;
};

TEST_F(AdminTest, PlayersInFileOrderAsATableAndAsJson) {
  MakeGame({{"John Smith", 1234567}, {"Jo \"Ace\" O\\Brien", 0.5}, {"Zo\x89 \xE1ta", 1000}});
  PlayerRecord john = ReadPlayer(store, 1);
  UpdatePlayer(store, john, [](PlayerRecord& p) {
    p.TodayScore = R(-250);
    p.RollsToday = 7;
    p.RollsAllowed = 50;
    p.MinutesLeft = 12;
    p.LastPlayed = "12/23/26";
  });

  const ToolRun table = Admin({"players"});
  EXPECT_EQ(table.code, 0);
  std::istringstream lines(table.out);
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_EQ(first, "    0  John Smith                           1,234,567            -250  7 of 50           12  12/23/26");
  EXPECT_NE(table.out.find("Zoë ßta"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("3 players."), std::string::npos);

  const json players = AdminJson({"players"});
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0], json({{"number", 0}, {"name", "John Smith"}, {"total_score", 1234567}, {"today_score", -250},
                              {"rolls_today", 7}, {"rolls_allowed", 50}, {"minutes_left", 12},
                              {"last_played", "12/23/26"}}));
  EXPECT_EQ(players[1]["name"], "Jo \"Ace\" O\\Brien");
  EXPECT_EQ(players[1]["total_score"], 0.5);
  EXPECT_EQ(players[1]["last_played"], "Never");
  EXPECT_EQ(players[2]["name"], "Zoë ßta");
}

TEST_F(AdminTest, TopRanksAsTheViewDoesWithoutStoringAndShowsTheHallOfFame) {
  MakeGame({{"A", 500}, {"B", 700}, {"C", 500}});
  HallOfFame hall = LoadHallOfFame(store);
  hall.ChampionNames[10] = "November King";
  hall.ChampionScores[10] = R(99999);
  WriteHallOfFame(store, hall);
  const auto before = AllFiles();

  const json top = AdminJson({"top"});
  // The places nobody holds are no players; a month without a champion
  // has none.
  ASSERT_EQ(top["top_ten"].size(), 3u);
  EXPECT_EQ(top["top_ten"][0], json({{"place", 1}, {"name", "B"}, {"score", 700}}));
  EXPECT_EQ(top["top_ten"][1]["name"], "C");
  EXPECT_EQ(top["top_ten"][2], json({{"place", 3}, {"name", "A"}, {"score", 500}}));
  EXPECT_EQ(top["month"], "Dec");
  ASSERT_EQ(top["hall_of_fame"].size(), 12u);
  EXPECT_EQ(top["hall_of_fame"][10], json({{"month", "Nov"}, {"name", "November King"}, {"score", 99999}}));
  EXPECT_EQ(top["hall_of_fame"][0], json({{"month", "Jan"}, {"name", nullptr}, {"score", nullptr}}));

  const ToolRun text = Admin({"top"});
  // Names in 30 columns, scores right-aligned in 17 as the game's tables.
  EXPECT_NE(text.out.find("   1  B" + std::string(29 + 14, ' ') + "700\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("   Nov  November King" + std::string(17 + 11, ' ') + "99,999\n"), std::string::npos) << text.out;
  EXPECT_EQ(AllFiles(), before);  // a read changes nothing
}

TEST_F(AdminTest, SetTakesTheSysopMenusLimitsAndRefusesTheRestUntouched) {
  MakeGame({});
  struct Case {
    std::vector<std::string> args;
    int code;
    std::function<bool(const GameSettings&)> stored;
  };
  const std::vector<Case> cases = {
      {{"set", "sysop-level", "32000"}, 0, [](const GameSettings& s) { return s.SysopLevel == 32000; }},
      {{"set", "sysop-level", "0"}, 0, [](const GameSettings& s) { return s.SysopLevel == 0; }},
      {{"set", "rolls-per-day", "500"}, 0, [](const GameSettings& s) { return s.RollsPerDay == 500; }},
      {{"set", "rolls-per-day", "0"}, 0, [](const GameSettings& s) { return s.RollsPerDay == 0; }},
      {{"set", "bells", "off"}, 0, [](const GameSettings& s) { return !s.BellsOn; }},
      {{"set", "bells", "on"}, 0, [](const GameSettings& s) { return s.BellsOn; }},
      {{"set", "bells", "OFF"}, 0, [](const GameSettings& s) { return !s.BellsOn; }},
      {{"set", "bells", "On"}, 0, [](const GameSettings& s) { return s.BellsOn; }},
      {{"set", "jackpot", "0"}, 0, [](const GameSettings& s) { return s.JackpotAmount.ToDouble() == 0; }},
      {{"set", "jackpot", "2500000"}, 0, [](const GameSettings& s) { return s.JackpotAmount.ToDouble() == 2500000; }},
      // As the tool writes numbers.
      {{"set", "jackpot", "25,000"}, 0, [](const GameSettings& s) { return s.JackpotAmount.ToDouble() == 25000; }},
      {{"set", "jackpot", "1,099,511,627,776"}, 0,
       [](const GameSettings& s) { return s.JackpotAmount.ToDouble() == 1099511627776.0; }},
      {{"set", "sysop-level", "32,000"}, 0, [](const GameSettings& s) { return s.SysopLevel == 32000; }},
      {{"set", "jackpot", "25,00"}, 2, nullptr},
      {{"set", "jackpot", "2500,000"}, 2, nullptr},
      {{"set", "jackpot", ",250"}, 2, nullptr},
      {{"set", "jackpot", "250,"}, 2, nullptr},
      {{"set", "jackpot", "1,,000"}, 2, nullptr},
      // The largest the six-byte real holds with every whole number below it.
      {{"set", "jackpot", "1099511627776"}, 0,
       [](const GameSettings& s) { return s.JackpotAmount.ToDouble() == 1099511627776.0; }},
      {{"set", "jackpot", "1099511627777"}, 2, nullptr},  // would be stored as ...778
      {{"set", "jackpot", "12345678901234"}, 2, nullptr},
      {{"set", "sysop-level", "32001"}, 2, nullptr},
      {{"set", "sysop-level", "-1"}, 2, nullptr},
      {{"set", "sysop-level", "12x"}, 2, nullptr},
      {{"set", "sysop-level", ""}, 2, nullptr},
      {{"set", "rolls-per-day", "501"}, 2, nullptr},
      {{"set", "bells", "yes"}, 2, nullptr},
      {{"set", "jackpot", "-5"}, 2, nullptr},
      {{"set", "jackpot", "1.5"}, 2, nullptr},
      {{"set", "jackpot", "1234567890123456"}, 2, nullptr},
      {{"set", "volume", "3"}, 2, nullptr},
      {{"set", "bells"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    const Bytes before = FileBytes("data/Stats.Dat");
    const ToolRun run = Admin(c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    GameSettings stored;
    ASSERT_TRUE(ReadGameSettings(store, 1, stored));
    if (c.stored) {
      EXPECT_TRUE(c.stored(stored));
    } else {
      EXPECT_EQ(FileBytes("data/Stats.Dat"), before);
      EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
    }
  }
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

TEST_F(AdminTest, SetUnderJsonGivesNumbersAsNumbers) {
  MakeGame({});
  EXPECT_EQ(AdminJson({"set", "jackpot", "25,000"}), json({{"setting", "jackpot"}, {"was", 10000}, {"now", 25000}}));
  EXPECT_EQ(AdminJson({"set", "rolls-per-day", "75"}), json({{"setting", "rolls-per-day"}, {"was", 50}, {"now", 75}}));
  EXPECT_EQ(AdminJson({"set", "sysop-level", "90"}), json({{"setting", "sysop-level"}, {"was", 0}, {"now", 90}}));
  EXPECT_EQ(AdminJson({"set", "bells", "off"}), json({{"setting", "bells"}, {"was", "on"}, {"now", "off"}}));
  EXPECT_EQ(Admin({"set", "jackpot", "25,000"}).out, "jackpot: 25,000 -> 25,000\n");
}

TEST_F(AdminTest, SettingsShowTheRecordAndItsJson) {
  MakeGame({});
  ASSERT_EQ(Admin({"set", "jackpot", "1234567"}).code, 0);
  const json s = AdminJson({"settings"});
  EXPECT_EQ(s, json({{"file_present", true},
                     {"bells_on", true},
                     {"sysop_level", 0},
                     {"rolls_per_day", 50},
                     {"today_high_score", 0},
                     {"today_high_name", "No-One"},
                     {"today_high_date", ""},
                     {"jackpot", 1234567},
                     {"data_version", 10}}));
  EXPECT_NE(Admin({"settings"}).out.find("Jackpot:        1,234,567\n"), std::string::npos);
}

TEST_F(AdminTest, DeleteMovesLaterPlayersUpAndRebuildsTheHighScores) {
  MakeGame({{"Ann", 100}, {"Bob", 900}, {"Cy", 300}, {"Di", 200}});
  const ToolRun run = Admin({"delete", "BOB"});
  EXPECT_EQ(run.code, 0) << run.err;
  const auto players = StoredPlayers();
  ASSERT_EQ(players.size(), 3u);
  const char* names[] = {"Ann", "Cy", "Di"};
  for (std::size_t i = 0; i < players.size(); ++i) {
    EXPECT_EQ(players[i].PlayerName, names[i]);
    EXPECT_EQ(players[i].RecordNumber, static_cast<std::int16_t>(i));
  }
  const HighScoreTable table = ReadHighScores(store, 1);
  EXPECT_EQ(table.Names[0], "Cy");
  EXPECT_EQ(table.Names[1], "Di");
  EXPECT_EQ(table.Names[2], "Ann");
  EXPECT_EQ(table.Names[3], "No-One");

  const auto before = AllFiles();
  const ToolRun unknown = Admin({"delete", "Bob"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("no player named \"Bob\""), std::string::npos);
  EXPECT_EQ(AllFiles(), before);

  EXPECT_EQ(Admin({"delete", "cy"}).code, 0);
  EXPECT_EQ(AdminJson({"delete", "Ann"}), json({{"deleted", "Ann"}, {"number", 0}, {"players_left", 1}}));
  EXPECT_EQ(StoredPlayers().at(0).PlayerName, "Di");
  EXPECT_EQ(StoredPlayers().at(0).RecordNumber, 0);
}

TEST_F(AdminTest, BulletinIsTheDoorsFileFromTheTableRebuiltNow) {
  MakeGame({{"Ann", 100}, {"Bob", 1234567}});
  EXPECT_EQ(Admin({"bulletin"}).code, 0);
  HighScoreTable expected = ClearedHighScoreTable();
  MergeIntoHighScores(expected, "Ann", R(100));
  MergeIntoHighScores(expected, "Bob", R(1234567));
  const std::string bytes = TopTenBulletinBytes(expected);
  EXPECT_EQ(FileBytes(kBulletinFileName), Bytes(bytes.begin(), bytes.end()));
  EXPECT_EQ(ReadHighScores(store, 1).Names[0], "Bob");
}

TEST_F(AdminTest, ResetWithoutYesOnlySaysWhatAndWithYesStartsANewGame) {
  MakeGame({{"Ann", 100}, {"Bob", 900}});
  const auto before = AllFiles();
  const ToolRun dry = Admin({"reset"});
  EXPECT_EQ(dry.code, 0);
  EXPECT_NE(dry.out.find("2 players"), std::string::npos) << dry.out;
  EXPECT_EQ(AdminJson({"reset"}), json({{"done", false}, {"players_to_erase", 2}}));
  EXPECT_EQ(AllFiles(), before);

  EXPECT_EQ(AdminJson({"reset", "--yes"}), json({{"done", true}, {"players_erased", 2}}));
  EXPECT_FALSE(fs::exists("data/FltMRLIN.Dat"));
  const auto cleared = ClearedHighScoreTable().Encode();
  EXPECT_EQ(FileBytes("data/HighScor.Dat"), Bytes(cleared.begin(), cleared.end()));
  EXPECT_EQ(FileBytes("data/Stats.Dat"), before.at("data/Stats.Dat"));
  EXPECT_EQ(FileBytes("data/HallFame.Dat"), before.at("data/HallFame.Dat"));
}

// ---- check and repair ------------------------------------------------------

void PatchFile(const std::string& path, std::size_t at, std::initializer_list<int> values) {
  Bytes bytes = FileBytes(path);
  for (int v : values) bytes.at(at++) = static_cast<std::uint8_t>(v);
  test::WriteBytes(path, bytes);
}

void CutFile(const std::string& path, std::size_t size) {
  Bytes bytes = FileBytes(path);
  bytes.resize(size);
  test::WriteBytes(path, bytes);
}

struct Damage {
  const char* what;
  std::function<void()> make;
  // The findings check must give: file, record, field, mendable.
  std::vector<std::tuple<std::string, int, std::string, bool>> found;
  // Checked after repair, with the door's own reads (a store of their own).
  std::function<void()> afterRepair;
};

void JournalMovedAside(fs::file_type was) {
  EXPECT_FALSE(fs::exists(fs::symlink_status("data/journal")));
  EXPECT_EQ(fs::symlink_status("data/backup/20261223-150405/journal").type(), was);
}

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"torn last record", [] { CutFile("data/FltMRLIN.Dat", 3 * 160 + 37); },
       {{"data/FltMRLIN.Dat", 3, "", true}},
       [] { EXPECT_EQ(fs::file_size("data/FltMRLIN.Dat"), 3u * 160); }},
      // What a power cut leaves where a record was appended and its bytes
      // never reached the disk: repair drops it and renumbers the rest.
      {"zero-filled record",
       [] {
         Bytes b = FileBytes("data/FltMRLIN.Dat");
         std::fill(b.begin() + 160, b.begin() + 2 * 160, 0);
         test::WriteBytes("data/FltMRLIN.Dat", b);
       },
       {{"data/FltMRLIN.Dat", 1, "", true}},
       [] {
         DataStore store;
         EXPECT_EQ(fs::file_size("data/FltMRLIN.Dat"), 2u * 160);
         EXPECT_EQ(ReadPlayer(store, 2).PlayerName, "Cy");
         EXPECT_EQ(ReadPlayer(store, 2).RecordNumber, 1);
         EXPECT_EQ(ReadPlayer(store, 2).TotalScore.ToDouble(), 300);
       }},
      {"two zero-filled records at the end",
       [] {
         Bytes b = FileBytes("data/FltMRLIN.Dat");
         b.resize(b.size() + 2 * 160, 0);
         test::WriteBytes("data/FltMRLIN.Dat", b);
       },
       {{"data/FltMRLIN.Dat", 3, "", true}, {"data/FltMRLIN.Dat", 4, "", true}},
       [] { EXPECT_EQ(fs::file_size("data/FltMRLIN.Dat"), 3u * 160); }},
      {"long length byte", [] { PatchFile("data/FltMRLIN.Dat", 160 + 2, {200}); },
       {{"data/FltMRLIN.Dat", 1, "PlayerName", true}},
       [] {
         DataStore store;
         EXPECT_EQ(FileBytes("data/FltMRLIN.Dat").at(160 + 2), 30);
         EXPECT_EQ(ReadPlayer(store, 2).TotalScore.ToDouble(), 900);
       }},
      {"NaN score", [] { PatchFile("data/FltMRLIN.Dat", 2 * 160 + 33, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); },
       {{"data/FltMRLIN.Dat", 2, "TotalScore", true}},
       [] { DataStore store; EXPECT_EQ(ReadPlayer(store, 3).TotalScore.ToDouble(), 1000); }},
      {"wrong record numbers",
       [] {
         PatchFile("data/FltMRLIN.Dat", 0, {5, 0});
         PatchFile("data/FltMRLIN.Dat", 2 * 160, {0xFF, 0xFF});
       },
       {{"data/FltMRLIN.Dat", 0, "RecordNumber", true}, {"data/FltMRLIN.Dat", 2, "RecordNumber", true}},
       [] {
         DataStore store;
         EXPECT_EQ(ReadPlayer(store, 1).RecordNumber, 0);
         EXPECT_EQ(ReadPlayer(store, 3).RecordNumber, 2);
       }},
      {"bad date", [] { PatchFile("data/FltMRLIN.Dat", 51, {8, '1', '3', '/', '4', '0', '/', '2', '6'}); },
       {{"data/FltMRLIN.Dat", 0, "LastPlayed", true}},
       [] { DataStore store; EXPECT_EQ(ReadPlayer(store, 1).LastPlayed, "Never"); }},
      {"duplicate names", [] { PatchFile("data/FltMRLIN.Dat", 2 * 160 + 2, {3, 'A', 'N', 'N'}); },
       {{"data/FltMRLIN.Dat", 2, "PlayerName", false}},
       [] { DataStore store; EXPECT_EQ(ReadPlayer(store, 3).PlayerName, "ANN"); }},
      {"short settings file", [] { CutFile("data/Stats.Dat", 1100); },
       {{"data/Stats.Dat", -1, "", true}},
       [] {
         DataStore store;
         EXPECT_EQ(fs::file_size("data/Stats.Dat"), 1263u);
         GameSettings s = LoadGameSettings(store);
         EXPECT_EQ(s.SysopLevel, 77);         // read before the cut: kept
         EXPECT_EQ(s.RollsPerDay, 50);
         EXPECT_EQ(s.JackpotAmount.ToDouble(), 10000);  // beyond the cut: a new installation's
       }},
      {"settings cut after the jackpot", [] { CutFile("data/Stats.Dat", 1163); },
       {{"data/Stats.Dat", -1, "", true}},
       [] { DataStore store; EXPECT_EQ(LoadGameSettings(store).JackpotAmount.ToDouble(), 54321); }},
      {"empty settings file", [] { CutFile("data/Stats.Dat", 0); },
       {{"data/Stats.Dat", -1, "", true}},
       [] {
         const auto fresh = NewGameSettingsFor("Dec").Encode();
         EXPECT_EQ(FileBytes("data/Stats.Dat"), Bytes(fresh.begin(), fresh.end()));
       }},
      {"settings beyond the menu's limits",
       [] {
         PatchFile("data/Stats.Dat", 769, {0x40, 0x9C, 0, 0});  // 40000
         PatchFile("data/Stats.Dat", 773, {0xE7, 0x03});        // 999
       },
       {{"data/Stats.Dat", 0, "SysopLevel", true}, {"data/Stats.Dat", 0, "RollsPerDay", true}},
       [] {
         DataStore store;
         EXPECT_EQ(LoadGameSettings(store).SysopLevel, 32000);
         EXPECT_EQ(LoadGameSettings(store).RollsPerDay, 500);
         EXPECT_EQ(LoadGameSettings(store).JackpotAmount.ToDouble(), 54321);
       }},
      {"settings below the menu's limits",
       [] {
         PatchFile("data/Stats.Dat", 769, {0x34, 0xF3, 0xFF, 0xFF});  // -3276
         PatchFile("data/Stats.Dat", 773, {0x9D, 0xFF});              // -99
       },
       {{"data/Stats.Dat", 0, "SysopLevel", true}, {"data/Stats.Dat", 0, "RollsPerDay", true}},
       [] {
         DataStore store;
         EXPECT_EQ(LoadGameSettings(store).SysopLevel, 0);
         EXPECT_EQ(LoadGameSettings(store).RollsPerDay, 0);
       }},
      {"hall of fame of 10 bytes", [] { CutFile("data/HallFame.Dat", 10); },
       {{"data/HallFame.Dat", -1, "", true}},
       [] {
         DataStore store;
         const HallOfFame h = LoadHallOfFame(store);
         EXPECT_EQ(h.Month, "Nov");  // read before the cut: kept
         EXPECT_EQ(h.ChampionNames[0], "No-one");
         EXPECT_EQ(fs::file_size("data/HallFame.Dat"), 548u);
       }},
      {"high-score table of two records", [] {
         Bytes b = FileBytes("data/HighScor.Dat");
         b.insert(b.end(), b.begin(), b.end());
         test::WriteBytes("data/HighScor.Dat", b);
       },
       {{"data/HighScor.Dat", -1, "", true}},
       [] {
         DataStore store;
         EXPECT_EQ(fs::file_size("data/HighScor.Dat"), 470u);
         EXPECT_EQ(ReadHighScores(store, 1).Names[0], "Bob");
       }},
      {"stale lock", [] { test::WriteBytes("data/busy.$$$", Bytes{'B', 'U', 'S', 'Y', '\r', '\n'}); },
       {{"data/busy.$$$", -1, "", true}},
       [] { EXPECT_FALSE(fs::exists("data/busy.$$$")); }},
      // No turn can be saved until the journals' folder is one: the thing in
      // its place is moved into the backup, and the next turn makes it.
      {"a file for the journals' folder", [] { test::WriteBytes("data/journal", Bytes{'x'}); },
       {{"data/journal", -1, "", true}}, [] { JournalMovedAside(fs::file_type::regular); }},
      {"a FIFO for the journals' folder", [] { ASSERT_EQ(::mkfifo("data/journal", 0644), 0); },
       {{"data/journal", -1, "", true}}, [] { JournalMovedAside(fs::file_type::fifo); }},
      {"a link for the journals' folder",
       [] {
         fs::create_directory("elsewhere");
         fs::create_directory_symlink("../elsewhere", "data/journal");
       },
       {{"data/journal", -1, "", true}},
       [] {
         JournalMovedAside(fs::file_type::symlink);
         EXPECT_TRUE(fs::is_directory("elsewhere"));
       }},
  };
  return damages;
}

class DamagedFilesTest : public AdminTest {
 protected:
  // A sound game: four players, a sysop level, a jackpot and a month.
  void MakeSoundGame() {
    MakeGame({{"Ann", 100}, {"Bob", 900}, {"Cy", 300}});
    PlayerRecord bob = ReadPlayer(store, 2);
    UpdatePlayer(store, bob, [](PlayerRecord& p) { p.LastPlayed = "12/22/26"; });
    GameSettings s = LoadGameSettings(store);
    s.SysopLevel = 77;
    s.JackpotAmount = R(54321);
    WriteGameSettings(store, s);
    HallOfFame h = LoadHallOfFame(store);
    h.Month = "Nov";
    WriteHallOfFame(store, h);
    RebuildHighScores(store);
  }
};

TEST_F(DamagedFilesTest, SoundFilesCheckClean) {
  MakeSoundGame();
  const ToolRun run = Admin({"check"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "The data files are sound.\n");
  EXPECT_EQ(AdminJson({"check"}), json({{"clean", true}, {"findings", json::array()}}));
  const ToolRun repair = Admin({"repair"});
  EXPECT_EQ(repair.code, 0);
  EXPECT_FALSE(fs::exists("data/backup"));
}

TEST_F(DamagedFilesTest, CheckNamesEachProblemAndRepairMendsWhatItCan) {
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.what);
    fs::remove_all("data");
    fs::create_directory("data");
    MakeSoundGame();
    damage.make();
    const auto damaged = AllFiles();

    const json check = AdminJson({"check"}, 1);
    EXPECT_FALSE(check["clean"]);
    ASSERT_EQ(check["findings"].size(), damage.found.size()) << check.dump(1);
    for (std::size_t i = 0; i < damage.found.size(); ++i) {
      const auto& [file, record, field, mendable] = damage.found[i];
      const json& f = check["findings"][i];
      EXPECT_EQ(f["file"], file);
      EXPECT_EQ(f["record"], record < 0 ? json(nullptr) : json(record));
      EXPECT_EQ(f["field"], field.empty() ? json(nullptr) : json(field));
      EXPECT_EQ(f["mendable"], mendable);
      EXPECT_FALSE(f["problem"].get<std::string>().empty());
    }
    EXPECT_EQ(AllFiles(), damaged);  // check only reads

    const bool anyMendable = std::any_of(damage.found.begin(), damage.found.end(),
                                         [](const auto& f) { return std::get<3>(f); });
    const json repair = AdminJson({"repair"}, anyMendable ? 0 : 1);
    EXPECT_EQ(repair["mended"].size() + repair["left"].size(), damage.found.size());
    // Every changed file was copied first, as it was.
    for (const auto& name : repair["backed_up"]) {
      const std::string file = name.get<std::string>().substr(5);
      const std::string copy = repair["backup"].get<std::string>() + "/" + file;
      if (damaged.count("data/" + file) == 0) continue;  // no regular file: moved aside whole
      EXPECT_EQ(FileBytes(copy), damaged.at("data/" + file)) << copy;
    }
    if (!repair["backed_up"].empty()) {
      EXPECT_EQ(repair["backup"], "data/backup/20261223-150405");
    }
    damage.afterRepair();
    const ToolRun after = Admin({"check"});
    EXPECT_EQ(after.code, anyMendable ? 0 : 1) << after.out;
    EXPECT_FALSE(fs::exists("data/busy.$$$"));
  }
}

TEST_F(DamagedFilesTest, TwoRepairsInOneSecondKeepBothBackups) {
  MakeSoundGame();
  CutFile("data/Stats.Dat", 100);
  EXPECT_EQ(Admin({"repair"}).code, 0);
  CutFile("data/Stats.Dat", 50);
  const ToolRun second = Admin({"repair"});
  EXPECT_EQ(second.code, 0);
  EXPECT_NE(second.out.find("data/backup/20261223-150405-2/"), std::string::npos) << second.out;
  EXPECT_EQ(fs::file_size("data/backup/20261223-150405/Stats.Dat"), 100u);
  EXPECT_EQ(fs::file_size("data/backup/20261223-150405-2/Stats.Dat"), 50u);
}

TEST_F(DamagedFilesTest, ADamagedFileIsARunTimeErrorNamingTheFile) {
  MakeSoundGame();
  CutFile("data/Stats.Dat", 600);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"settings"}, {"set", "bells", "off"}}) {
    const ToolRun run = Admin(args);
    EXPECT_EQ(run.code, 100);
    EXPECT_EQ(run.err.substr(0, run.err.find(" (")), "flintmarlin-admin: data/Stats.Dat: run-time error 100");
  }
  EXPECT_EQ(fs::file_size("data/Stats.Dat"), 600u);
}

// The scratch files of writes cut off by a kill: check names them, repair
// removes them. A fresh one, or one whose writer still runs, may belong to
// a write in progress and is left alone.
TEST_F(DamagedFilesTest, LeftoverTemporaryFilesAreReportedAndRemoved) {
  MakeSoundGame();
  const auto sound = AllFiles();
  const std::string gone = std::to_string(0x3FFFFFF0);  // no such process
  const std::string alive = std::to_string(::getpid());
  struct Scratch {
    std::string path;
    bool old;
    bool leftover;
  };
  const Scratch files[] = {
      {"data/FltMRLIN.Dat." + gone + ".0.tmp", true, true},
      {"data/.fm" + gone + "-3.tmp", true, true},
      {"MARLNTOP.ANS." + gone + ".1.tmp", true, true},
      {"data/Stats.Dat." + gone + ".0.tmp", false, false},   // just made
      {"data/Stats.Dat." + alive + ".0.tmp", true, false},   // its writer runs
      {"data/notes.tmp", true, false},                       // none of ours
  };
  for (const Scratch& f : files) {
    test::WriteBytes(f.path, Bytes{'x'});
    if (f.old) fs::last_write_time(f.path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  const ToolRun check = Admin({"check"});
  EXPECT_EQ(check.code, 1);
  for (const Scratch& f : files) {
    EXPECT_EQ(check.out.find(f.path + ": a temporary file left behind") != std::string::npos, f.leftover)
        << f.path << "\n" << check.out;
  }
  const ToolRun repair = Admin({"repair"});
  EXPECT_EQ(repair.code, 0) << repair.out << repair.err;
  for (const Scratch& f : files) EXPECT_EQ(fs::exists(f.path), !f.leftover) << f.path;
  EXPECT_FALSE(fs::exists("data/backup")) << "nothing was read or copied";
  EXPECT_EQ(Admin({"check"}).code, 0);
  for (const Scratch& f : files) fs::remove(f.path);
  EXPECT_EQ(AllFiles(), sound);
}

// A node that showed a caller a result and was killed before storing it:
// check names its journal, repair (as any change would) stores the turn.
TEST_F(DamagedFilesTest, TurnsLeftInTheJournalOfANodeThatIsGoneAreNamedAndStored) {
  MakeSoundGame();
  const PlayerRecord ann = StoredPlayers()[0];
  const pid_t node = ::fork();
  ASSERT_GE(node, 0);
  if (node == 0) {
    store.journal.Reset();
    std::string why;
    const bool recorded = RecordTurn(store, {ann.RecordNumber, ann.PlayerName, R(-70), R(70), false}, why);
    ::raise(SIGKILL);
    ::_exit(recorded ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(node, &status, 0), node);
  const json check = AdminJson({"check"}, 1);
  ASSERT_EQ(check["findings"].size(), 1u) << check.dump(1);
  EXPECT_NE(check["findings"][0]["file"].get<std::string>().find("data/journal/node1-"), std::string::npos);
  EXPECT_EQ(check["findings"][0]["problem"], "1 turn shown to a caller and not stored yet (its node is gone)");
  const json repair = AdminJson({"repair"});
  EXPECT_EQ(repair["mended"].size(), 1u) << repair.dump(1);
  EXPECT_EQ(StoredPlayers()[0].TotalScore.ToDouble(), ann.TotalScore.ToDouble() - 70);
  EXPECT_EQ(LoadGameSettings(store).JackpotAmount.ToDouble(), 54321 + 70);
  EXPECT_EQ(Admin({"check"}).code, 0);
}

// What the tool says, in text and in JSON: Linux paths, whole numbers as
// integers, words that agree with their counts, and errors as JSON under
// --json with the exit code they have in text.
TEST_F(DamagedFilesTest, TheToolsPathsNumbersAndWordsInTextAndJson) {
  struct Case {
    const char* what;
    std::function<void()> make;  // after a sound game
    std::vector<std::string> args;
    int code;
    std::vector<std::string> textHas;  // on standard output or standard error
    std::function<void(const json& out, const json& err)> checkJson;
  };
  const std::vector<Case> cases = {
      {"a damaged record named by its path", [] { CutFile("data/FltMRLIN.Dat", 3 * 160 + 37); }, {"check"}, 1,
       {"data/FltMRLIN.Dat, record 3: "},
       [](const json& out, const json&) { EXPECT_EQ(out["findings"][0]["file"], "data/FltMRLIN.Dat"); }},
      {"the backup and what went back to its default", [] { CutFile("data/Stats.Dat", 1100); }, {"repair"}, 0,
       {"Copied data/Stats.Dat to data/backup/20261223-150405/\n",
        "data/Stats.Dat ended before these settings; they are back at their defaults: jackpot 10,000.\n",
        "flintmarlin-admin set NAME VALUE"},
       [](const json& out, const json&) {
         EXPECT_EQ(out["backed_up"], json({"data/Stats.Dat"}));
         EXPECT_EQ(out["settings_at_defaults"], json({{{"setting", "jackpot"}, {"now", 10000}}}));
       }},
      {"a settings file cut after its first byte", [] { CutFile("data/Stats.Dat", 1); }, {"repair"}, 0,
       {"Mended: data/Stats.Dat: 1 byte, not one record of 1263 bytes\n",
        "back at their defaults: sysop-level 0, rolls-per-day 50, bells on, jackpot 10,000.\n"},
       [](const json& out, const json&) {
         EXPECT_EQ(out["settings_at_defaults"].size(), 4u);
         EXPECT_EQ(out["settings_at_defaults"][0], json({{"setting", "sysop-level"}, {"now", 0}}));
       }},
      {"a jackpot beyond what the record holds exactly", [] {}, {"set", "jackpot", "12345678901234"}, 2,
       {"jackpot must be a whole number of points from 0 to 1,099,511,627,776", "nothing was changed"},
       [](const json&, const json& err) {
         EXPECT_EQ(err["exit_code"], 2);
         EXPECT_NE(err["error"].get<std::string>().find("1,099,511,627,776"), std::string::npos);
       }},
      {"the largest jackpot, an integer in JSON", [] {}, {"set", "jackpot", "1099511627776"}, 0,
       {"jackpot: 54,321 -> 1,099,511,627,776\n"},
       [&](const json& out, const json&) { EXPECT_EQ(out["now"], 1099511627776); }},
      {"settings with a large jackpot", [&] {
         GameSettings s = LoadGameSettings(store);
         s.JackpotAmount = R(10000000000000);
         WriteGameSettings(store, s);
       },
       {"settings"}, 0, {"Jackpot:        10,000,000,000,000\n"},
       [](const json& out, const json&) {
         EXPECT_TRUE(out["jackpot"].is_number_integer()) << out.dump();
         EXPECT_EQ(out["jackpot"], 10000000000000);
       }},
      {"bells in capitals", [] {}, {"set", "bells", "OFF"}, 0, {"bells: on -> off\n"},
       [](const json& out, const json&) { EXPECT_EQ(out["now"], "off"); }},
      {"one player", [&] {
         fs::remove_all("data");
         fs::create_directory("data");
         AdminTest::MakeGame({{"Ann", 100}});
       },
       {"reset"}, 0, {"(1 player)"},
       [](const json& out, const json&) { EXPECT_EQ(out, json({{"done", false}, {"players_to_erase", 1}})); }},
      {"an unknown player", [] {}, {"delete", "Nobody"}, 1, {"no player named \"Nobody\" in data/FltMRLIN.Dat"},
       [](const json& out, const json& err) {
         EXPECT_TRUE(out.is_null());
         EXPECT_EQ(err["exit_code"], 1);
       }},
      {"a usage error", [] {}, {"frobnicate"}, 2, {"unknown command \"frobnicate\""},
       [](const json&, const json& err) { EXPECT_EQ(err["error"], "unknown command \"frobnicate\""); }},
      // The commands of files of their own refuse as the others do.
      {"a web command unknown", [] {}, {"web", "frobnicate"}, 2, {"flintmarlin-admin: usage: web list"},
       [](const json&, const json& err) { EXPECT_EQ(err["exit_code"], 2); }},
      {"a purge of nobody", [] {}, {"purge"}, 2,
       {"flintmarlin-admin: purge takes one of --never-played and --idle-days N\nusage: flintmarlin-admin purge"},
       [](const json&, const json& err) {
         EXPECT_EQ(err, json({{"error", "purge takes one of --never-played and --idle-days N"}, {"exit_code", 2}}));
       }},
      {"a league command unknown", [] {}, {"league", "frobnicate"}, 2,
       {"flintmarlin-admin league: unknown league command \"frobnicate\""},
       [](const json&, const json& err) { EXPECT_EQ(err["exit_code"], 2); }},
      {"a damaged file read", [] { CutFile("data/Stats.Dat", 600); }, {"settings"}, 100,
       {"flintmarlin-admin: data/Stats.Dat: run-time error 100"},
       [](const json&, const json& err) {
         EXPECT_EQ(err["exit_code"], 100);
         EXPECT_EQ(err["error"].get<std::string>().rfind("data/Stats.Dat: run-time error 100", 0), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool asJson : {false, true}) {
      fs::remove_all("data");
      fs::create_directory("data");
      MakeSoundGame();
      c.make();
      std::vector<std::string> args = c.args;
      if (asJson) args.push_back("--json");
      const ToolRun run = Admin(args);
      EXPECT_EQ(run.code, c.code) << run.out << run.err;
      const std::string said = run.out + run.err;
      if (!asJson) {
        for (const std::string& text : c.textHas) EXPECT_NE(said.find(text), std::string::npos) << said;
        EXPECT_EQ((run.out + run.err).find('\\'), std::string::npos) << "a DOS path: " << run.out << run.err;
        continue;
      }
      // JSON on each side that says anything: one object a line.
      json out, err;
      if (!run.out.empty()) out = json::parse(run.out);
      if (!run.err.empty()) err = json::parse(run.err);
      if (c.code != 0 && c.code != 1) {
        EXPECT_TRUE(run.out.empty()) << run.out;
      }
      c.checkJson(out, err);
    }
  }
}

TEST_F(AdminTest, AChangeWaitsForTheNodeLockWithAMessageOnStandardError) {
  MakeGame({});
  test::WriteBytes("data/busy.$$$", Bytes{'B', 'U', 'S', 'Y'});  // no live holder: taken over after 5 s
  const ToolRun run = Admin({"set", "sysop-level", "5"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("waiting for the node lock (data/busy.$$$) to change data/Stats.Dat"), std::string::npos)
      << run.err;
  int waited = 0;
  for (int d : platform.delays) waited += d;
  EXPECT_GE(waited, 5000);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
  EXPECT_EQ(LoadGameSettings(store).SysopLevel, 5);
}

TEST_F(AdminTest, UsageErrorsExitWithTwo) {
  MakeGame({});
  const std::vector<std::vector<std::string>> bad = {
      {}, {"frobnicate"}, {"players", "extra"}, {"--bogus", "players"}, {"check", "--yes"}, {"-C"}, {"delete"}};
  for (const auto& args : bad) {
    const ToolRun run = Admin(args);
    EXPECT_EQ(run.code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_EQ(Admin({"--help"}).code, 0);
  EXPECT_NE(Admin({"help"}).out.find("Usage: flintmarlin-admin [-C DIR] COMMAND [ARGS] [--json]"), std::string::npos);
  EXPECT_EQ(Admin({"--version"}).out.rfind("flintmarlin-admin ", 0), 0u);
}

TEST_F(AdminTest, NoDataDirectoryIsPathNotFound) {
  fs::remove_all("data");
  const ToolRun run = Admin({"players"});
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.err.find("no data directory"), std::string::npos);
  EXPECT_FALSE(fs::exists("data"));
}

TEST(AdminJson, StringsReadBackAsWritten) {
  const std::vector<std::string> texts = {"", "plain", "quote \" and \\ back", "tab\tnew\nline\r",
                                          std::string("nul\0bell\x07esc\x1b", 13), "Zoë ßta ─", "del\x7f"};
  for (const std::string& text : texts) {
    EXPECT_EQ(json::parse(admin::JsonText(text)).get<std::string>(), text);
  }
  EXPECT_EQ(json::parse(admin::JsonText("bad \xff\xc3")).get<std::string>(), "bad \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(admin::JsonText(admin::JsonNumber(1e300 * 1e300)), "null");
  EXPECT_EQ(json::parse(admin::JsonText(admin::JsonNumber(1.7e38))).get<double>(), 1.7e38);
  // Whole numbers stay integers.
  EXPECT_EQ(admin::JsonText(admin::JsonNumber(1234567)), "1234567");
  EXPECT_EQ(admin::JsonText(admin::JsonNumber(-40)), "-40");
  EXPECT_EQ(admin::Utf8ToCp437("Zoë ─"), "Zo\x89 \xC4");
}

}  // namespace
}  // namespace fm
