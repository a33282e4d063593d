#include "datafiles/datafiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/bulletin.h"
#include "datafiles/data_check.h"
#include "datafiles/node_lock.h"
#include "datafiles/store.h"
#include "datafiles/turn_journal.h"
#include "door/door.h"
#include "platform/fake/fake_platform.h"
#include "storage/file_watch.h"
#include "storage/record_file.h"
#include "expected_bytes.h"
#include "support/data_dir.h"
#include "support/door_test.h"

namespace fm {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;

SixByteReal R(double v) { return SixByteReal::FromDouble(v); }

class DataFilesTest : public test::DoorTest {
 protected:

  // Adds players in file order with the given scores.
  void MakePlayers(const std::vector<std::pair<std::string, double>>& players) {
    PlayerRecord current;
    std::int32_t count = 0;
    for (const auto& player : players) {
      ASSERT_EQ(FindOrAddPlayer(store, player.first, current, count), FindResult::Added);
      const double score = player.second;
      UpdatePlayer(store, current, [score](PlayerRecord& p) { p.TotalScore = R(score); });
    }
  }

  int RunTimeErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const ProgramEnd& end) {
      return end.runTimeError ? end.exitCode : -end.exitCode - 1000;
    }
    return 0;
  }

  test::TempDataDir dir;
};

// A store works in its own folder, whichever the current one is: the
// records, the lock, the journal and the bulletin all go there.
TEST_F(DataFilesTest, AStoreWorksInItsOwnFolder) {
  const std::filesystem::path elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere / "data");
  DataStore other(elsewhere.string());
  LoadGameSettings(other);
  PlayerRecord ann;
  std::int32_t count = 0;
  ASSERT_EQ(FindOrAddPlayer(other, "Ann", ann, count), FindResult::Added);
  const double start = ann.TotalScore.ToDouble();
  std::string why;
  ASSERT_TRUE(RecordTurn(other, TurnResult{ann.RecordNumber, "Ann", R(250), R(0), false}, why)) << why;
  GameSettings settings = LoadGameSettings(other);
  ASSERT_TRUE(StoreRecordedTurns(other, ann, settings));
  WriteTopTenBulletin(other, RebuildHighScores(other));
  CloseTurnJournal(other);

  // The same file, whichever separators the system writes.
  EXPECT_EQ(std::filesystem::path(DataFilePath(other, DataFile::Players)).lexically_normal(),
            (elsewhere / "data/FltMRLIN.Dat").lexically_normal());
  EXPECT_EQ(ReadPlayer(other, 1).TotalScore.ToDouble(), start + 250);
  EXPECT_EQ(ReadHighScores(other, 1).Names[0], "Ann");
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "MARLNTOP.ANS"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "data/busy.$$$"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "data/journal"));
  // The current directory's data folder is untouched.
  EXPECT_TRUE(std::filesystem::is_empty("data"));
  EXPECT_FALSE(std::filesystem::exists("MARLNTOP.ANS"));
}

// A store in another folder tells the sysop of its files by the names the
// door directory gives them, as a store in the current one does.
TEST_F(DataFilesTest, AStoreElsewhereNamesItsFilesFromItsFolder) {
  const std::filesystem::path elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere / "data");
  DataStore other(elsewhere.string());
  for (const std::filesystem::path& folder : {std::filesystem::path("."), elsewhere}) {
    std::ofstream(folder / "data/Stats.Dat", std::ios::binary) << 'x';
  }
  auto failureOf = [](DataStore& s) {
    try {
      LoadGameSettings(s);
    } catch (const ProgramEnd& end) {
      return end.file + "|" + end.detail;
    }
    return std::string("no failure");
  };
  auto findingsOf = [](const std::vector<Finding>& found) {
    std::string text;
    for (const Finding& f : found) text += f.file + ": " + f.problem + "\n";
    return text;
  };
  EXPECT_EQ(failureOf(other), failureOf(store));
  EXPECT_NE(failureOf(store).find("data/Stats.Dat: 1 byte"), std::string::npos) << failureOf(store);
  EXPECT_EQ(findingsOf(CheckDataFiles(other)), findingsOf(CheckDataFiles(store)));

  const RepairResult here = RepairDataFiles(store, "20261223-150405");
  const RepairResult there = RepairDataFiles(other, "20261223-150405");
  EXPECT_EQ(there.backupDirectory, "data/backup/20261223-150405");
  EXPECT_EQ(there.backupDirectory, here.backupDirectory);
  EXPECT_EQ(there.backedUp, here.backedUp);
  EXPECT_EQ(findingsOf(there.mended), findingsOf(here.mended));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "data/backup/20261223-150405/Stats.Dat"));
}

TEST_F(DataFilesTest, FirstCallMakesTheFourFilesWithCreationValues) {
  GameSettings settings = LoadGameSettings(store);
  PlayerRecord current;
  std::int32_t count = -1;
  EXPECT_EQ(FindOrAddPlayer(store, "John Smith", current, count), FindResult::Added);
  LoadHighScores(store);
  LoadHallOfFame(store);

  EXPECT_EQ(FileBytes("data/Stats.Dat"), test::NewSettingsBytes("Mar"));
  EXPECT_EQ(FileBytes("data/FltMRLIN.Dat"), test::NewPlayerBytes(0, "John Smith"));
  EXPECT_EQ(FileBytes("data/HighScor.Dat"), test::ClearedHighScoreBytes());
  EXPECT_EQ(FileBytes("data/HallFame.Dat"), test::NewHallOfFameBytes("Mar"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(current.RecordNumber, 0);
  EXPECT_EQ(settings.RollsPerDay, 50);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
  EXPECT_TRUE(platform.delays.empty());
}

TEST_F(DataFilesTest, SecondCallerIsAppendedAndNamesMatchWhateverTheCase) {
  PlayerRecord current;
  std::int32_t count = 0;
  FindOrAddPlayer(store, "John Smith", current, count);
  EXPECT_EQ(FindOrAddPlayer(store, "Mary Jones", current, count), FindResult::Added);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(current.RecordNumber, 1);

  auto bytes = FileBytes("data/FltMRLIN.Dat");
  ASSERT_EQ(bytes.size(), 320u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 160), test::NewPlayerBytes(0, "John Smith"));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 160, bytes.end()), test::NewPlayerBytes(1, "Mary Jones"));

  EXPECT_EQ(FindOrAddPlayer(store, "JOHN SMITH", current, count), FindResult::Found);
  EXPECT_EQ(current.PlayerName, "John Smith");
  EXPECT_EQ(current.RecordNumber, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(CountPlayers(store), 2);
  EXPECT_EQ(ReadPlayer(store, 2).PlayerName, "Mary Jones");
}

TEST_F(DataFilesTest, LongNameFindsItsRecordAgain) {
  const std::string name = "Bartholomew Montgomery-Fitzgerald III";  // 37 characters
  PlayerRecord current;
  std::int32_t count = 0;
  EXPECT_EQ(FindOrAddPlayer(store, name, current, count), FindResult::Added);
  EXPECT_EQ(current.PlayerName, name.substr(0, 30));
  EXPECT_EQ(FindOrAddPlayer(store, name, current, count), FindResult::Found);
  EXPECT_EQ(count, 1);
}

TEST_F(DataFilesTest, ControlCharactersAreTakenOutOfNames) {
  EXPECT_EQ(CleanPlayerName("Ev\x1b[2Jil\x7f Bob\r\n"), "Ev[2Jil Bob");
  PlayerRecord current;
  std::int32_t count = 0;
  FindOrAddPlayer(store, "Ev\x1b[2Jil", current, count);
  EXPECT_EQ(current.PlayerName, "Ev[2Jil");
  EXPECT_EQ(FindOrAddPlayer(store, "Ev[2Jil", current, count), FindResult::Found);
}

TEST_F(DataFilesTest, EmptyPlayerFileGetsTheCallerAsRecordZero) {
  test::WriteBytes("data/FltMRLIN.Dat", {});
  PlayerRecord current;
  std::int32_t count = 0;
  EXPECT_EQ(FindOrAddPlayer(store, "John Smith", current, count), FindResult::Added);
  EXPECT_EQ(FileBytes("data/FltMRLIN.Dat"), test::NewPlayerBytes(0, "John Smith"));
}

TEST_F(DataFilesTest, FullPlayerFileRefusesANewCallerAndWritesNothing) {
  {
    RecordFile f;
    ASSERT_EQ(CreateEmptyFile("data/FltMRLIN.Dat"), 0);
    ASSERT_EQ(truncate("data/FltMRLIN.Dat", 160L * kMaxPlayers), 0);
  }
  PlayerRecord current;
  std::int32_t count = 0;
  EXPECT_EQ(FindOrAddPlayer(store, "Late Comer", current, count), FindResult::GameFull);
  EXPECT_EQ(fs::file_size("data/FltMRLIN.Dat"), 160u * kMaxPlayers);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

TEST_F(DataFilesTest, UpdateAppliesTheChangeToTheStoredRecord) {
  PlayerRecord mine;
  std::int32_t count = 0;
  FindOrAddPlayer(store, "John Smith", mine, count);
  // Another node pays this player a bonus meanwhile.
  PlayerRecord other = ReadPlayer(store, 1);
  UpdatePlayer(store, other, [](PlayerRecord& p) { p.TotalScore = p.TotalScore + R(5000); });
  mine.RollsToday = 1;  // our copy, with our change applied
  PlayerRecord merged = UpdatePlayer(store, mine, [](PlayerRecord& p) { p.RollsToday += 1; });
  EXPECT_EQ(merged.TotalScore.ToDouble(), 6000);
  EXPECT_EQ(merged.RollsToday, 1);
  EXPECT_EQ(ReadPlayer(store, 1).TotalScore.ToDouble(), 6000);
}

TEST_F(DataFilesTest, UpdateAfterTheFileWasStartedAnewAppendsTheCaller) {
  PlayerRecord mine;
  std::int32_t count = 0;
  FindOrAddPlayer(store, "Old Timer", mine, count);
  FindOrAddPlayer(store, "Second", mine, count);  // record 1
  // Another node's rollover: a new file with only its caller.
  EraseDataFile(store, DataFile::Players);
  PlayerRecord newcomer;
  FindOrAddPlayer(store, "Newcomer", newcomer, count);
  mine.MinutesLeft = 12;
  PlayerRecord merged = UpdatePlayer(store, mine, [](PlayerRecord& p) { p.MinutesLeft = 12; });
  EXPECT_EQ(merged.RecordNumber, 1);
  EXPECT_EQ(ReadPlayer(store, 1).PlayerName, "Newcomer");
  EXPECT_EQ(ReadPlayer(store, 2).PlayerName, "Second");
  EXPECT_EQ(ReadPlayer(store, 2).MinutesLeft, 12);
}

TEST_F(DataFilesTest, SettingsUpdateKeepsAnotherNodesChange) {
  GameSettings mine = LoadGameSettings(store);
  GameSettings theirs = mine;
  theirs.SysopLevel = 99;
  WriteGameSettings(store, theirs);
  mine = UpdateGameSettings(store, mine, [](GameSettings& s) { s.JackpotAmount = s.JackpotAmount + R(250); });
  EXPECT_EQ(mine.SysopLevel, 99);
  EXPECT_EQ(mine.JackpotAmount.ToDouble(), 10250);
  GameSettings stored;
  ASSERT_TRUE(ReadGameSettings(store, 1, stored));
  EXPECT_EQ(stored.SysopLevel, 99);
  EXPECT_EQ(stored.JackpotAmount.ToDouble(), 10250);
}

struct RebuildCase {
  const char* title;
  std::vector<std::pair<std::string, double>> players;
  std::vector<std::pair<std::string, double>> expected;  // places 1 on; the rest No-One 0
};

class RebuildTest : public DataFilesTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildTest, RanksPlayersAndStoresTheTable) {
  const RebuildCase& c = GetParam();
  MakePlayers(c.players);
  LoadHighScores(store);
  HighScoreTable table = RebuildHighScores(store);
  HighScoreTable expected = ClearedHighScoreTable();
  for (std::size_t k = 0; k < c.expected.size(); ++k) {
    expected.Names[k] = c.expected[k].first;
    expected.Scores[k] = R(c.expected[k].second);
  }
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(table.Names[k], expected.Names[k]) << "place " << k + 1;
    EXPECT_EQ(table.Scores[k].ToDouble(), expected.Scores[k].ToDouble()) << "place " << k + 1;
  }
  auto encoded = expected.Encode();
  EXPECT_EQ(FileBytes("data/HighScor.Dat"), std::vector<std::uint8_t>(encoded.begin(), encoded.end()));
  EXPECT_FALSE(NodeLockHeld(store));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildTest,
    ::testing::Values(
        RebuildCase{"equal_scores_later_player_higher",
                    {{"A", 500}, {"B", 700}, {"C", 500}},
                    {{"B", 700}, {"C", 500}, {"A", 500}}},
        RebuildCase{"twelve_players_keep_the_ten_best",
                    {{"P1", 100}, {"P2", 1200}, {"P3", 300}, {"P4", 1100}, {"P5", 500}, {"P6", 600},
                     {"P7", 700}, {"P8", 200}, {"P9", 900}, {"P10", 1000}, {"P11", 800}, {"P12", 400}},
                    {{"P2", 1200}, {"P4", 1100}, {"P10", 1000}, {"P9", 900}, {"P11", 800}, {"P7", 700},
                     {"P6", 600}, {"P5", 500}, {"P12", 400}, {"P3", 300}}},
        RebuildCase{"zero_enters_above_empty_places_negative_does_not",
                    {{"Zero", 0}, {"Minus", -5}},
                    {{"Zero", 0}}},
        RebuildCase{"no_players", {}, {}}),
    [](const auto& test) { return std::string(test.param.title); });

// The table a merge of every player in file order gives, as bytes.
HighScoreTable::Bytes TableMergingEveryPlayer() {
  const DataStore store;
  HighScoreTable table = ClearedHighScoreTable();
  ScanPlayers(store, [&](std::int16_t, const PlayerRecord& p) {
    MergeIntoHighScores(table, p.PlayerName, p.TotalScore);
    return true;
  });
  return table.Encode();
}

// Rebuilding many players, with ties, zeros whose other bytes are not zero
// and negative scores, in three orders, gives the table (and the file bytes)
// that merging every player one by one gives.
TEST_F(DataFilesTest, RebuildRanksAsMergingEveryPlayerInFileOrder) {
  const std::array<std::uint8_t, 6> junkZero = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  // Some share the best one's exponent, above and below zero.
  const double scores[] = {0, 0, 1, 5, 5, 5, 7, 1000, 1000, -3, 123456789, 0.5, 100000000, -120000000};
  std::mt19937 random(14);
  std::vector<PlayerRecord> players;
  for (int i = 0; i < 600; ++i) {
    PlayerRecord p = NewPlayerRecordFor(static_cast<std::int16_t>(i), "Player " + std::to_string(i));
    const std::size_t pick = random() % (std::size(scores) + 1);
    p.TotalScore = pick == std::size(scores) ? SixByteReal::FromBytes(junkZero) : R(scores[pick]);
    players.push_back(p);
  }
  auto byScore = [](const PlayerRecord& a, const PlayerRecord& b) { return a.TotalScore.OrderKey() < b.TotalScore.OrderKey(); };
  for (const char* order : {"random", "ascending", "descending"}) {
    SCOPED_TRACE(order);
    if (std::string(order) == "ascending") std::stable_sort(players.begin(), players.end(), byScore);
    if (std::string(order) == "descending") std::reverse(players.begin(), players.end());
    std::vector<std::uint8_t> file;
    HighScoreTable expected = ClearedHighScoreTable();
    for (const PlayerRecord& p : players) {
      auto bytes = p.Encode();
      file.insert(file.end(), bytes.begin(), bytes.end());
      MergeIntoHighScores(expected, p.PlayerName, p.TotalScore);
    }
    test::WriteBytes("data/FltMRLIN.Dat", file);
    const auto expectedBytes = expected.Encode();
    EXPECT_EQ(RebuildHighScores(store).Encode(), expectedBytes);
    EXPECT_EQ(FileBytes("data/HighScor.Dat"), std::vector<std::uint8_t>(expectedBytes.begin(), expectedBytes.end()));
  }
}

// Another node's write (here: bytes put into the file behind the data
// layer's back) makes the next rebuild read the file again; this process's
// own saves of the caller do not, and the table is the same either way.
TEST_F(DataFilesTest, RebuildReadsThePlayerFileAgainOnlyAfterAnotherWriter) {
  std::mt19937 random(11);
  std::vector<std::pair<std::string, double>> players;
  for (int i = 0; i < 40; ++i) players.emplace_back("P" + std::to_string(i), static_cast<double>(random() % 8) * 100);
  MakePlayers(players);
  PlayerRecord caller;
  std::int32_t count = 0;
  ASSERT_EQ(FindOrAddPlayer(store, "P7", caller, count), FindResult::Found);

  auto foreignWrite = [&](std::int16_t number, double score) {
    PlayerRecord p = ReadPlayer(store, static_cast<std::int16_t>(number + 1));
    p.TotalScore = R(score);
    auto bytes = p.Encode();
    std::fstream out("data/FltMRLIN.Dat", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(number) * 160);
    out.write(reinterpret_cast<const char*>(bytes.data()), 160);
  };

  FileChangeWatch probe;
  const bool watched = probe.Start("data/FltMRLIN.Dat");  // not on a file system shared over a network
  RebuildHighScores(store);
  EXPECT_EQ(RebuildHighScores(store).Encode(), TableMergingEveryPlayer());
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(step);
    const std::int32_t before = HighScoreFileReads(store);
    bool foreign = false;
    switch (random() % 4) {
      case 0:
      case 1: {  // the caller's own save: up to the top or down to nothing
        const double score = static_cast<double>(random() % 9) * 100;
        caller = UpdatePlayer(store, caller, [score](PlayerRecord& p) { p.TotalScore = R(score); });
        break;
      }
      case 2:
        foreignWrite(static_cast<std::int16_t>(random() % 40), static_cast<double>(random() % 9) * 100);
        foreign = true;
        break;
      case 3:
        break;
    }
    EXPECT_EQ(RebuildHighScores(store).Encode(), TableMergingEveryPlayer());
    if (watched) {
      EXPECT_EQ(HighScoreFileReads(store) - before, foreign ? 1 : 0);
    }
  }
  // Another node's write just before the caller's own save is not taken
  // for the caller's.
  foreignWrite(30, 5000);
  caller = UpdatePlayer(store, caller, [](PlayerRecord& p) { p.TotalScore = R(50); });
  EXPECT_EQ(RebuildHighScores(store).Names[0], "P30");
  // This process writing a second record (another player's bonus) is not
  // followed; the next rebuild reads the file.
  caller = UpdatePlayer(store, caller, [](PlayerRecord& p) { p.TotalScore = R(60); });
  PlayerRecord other = ReadPlayer(store, 3);
  other.RecordNumber = 2;
  UpdatePlayer(store, other, [](PlayerRecord& p) { p.TotalScore = R(850); });
  const std::int32_t before = HighScoreFileReads(store);
  EXPECT_EQ(RebuildHighScores(store).Encode(), TableMergingEveryPlayer());
  EXPECT_EQ(HighScoreFileReads(store) - before, 1);
}

// A search ranks the records it passes: the rebuild after it reads only
// the records behind the caller, and nothing when the search went through
// the whole file (a new caller).
TEST_F(DataFilesTest, RebuildReadsOnlyWhatTheSearchDidNotPass) {
  FileChangeWatch probe;
  test::WriteBytes("data/FltMRLIN.Dat", {});
  if (!probe.Start("data/FltMRLIN.Dat")) GTEST_SKIP() << "changes to the data directory cannot be watched here";
  std::vector<std::pair<std::string, double>> players;
  for (int i = 0; i < 30; ++i) players.emplace_back("P" + std::to_string(i), (i * 37) % 11 * 100.0);
  MakePlayers(players);
  PlayerRecord caller;
  std::int32_t count = 0;
  ASSERT_EQ(FindOrAddPlayer(store, "p12", caller, count), FindResult::Found);
  std::int32_t reads = HighScoreFileReads(store);
  EXPECT_EQ(RebuildHighScores(store).Encode(), TableMergingEveryPlayer());
  EXPECT_EQ(HighScoreFileReads(store), reads + 1);
  ASSERT_EQ(FindOrAddPlayer(store, "Newcomer", caller, count), FindResult::Added);
  caller = UpdatePlayer(store, caller, [](PlayerRecord& p) { p.TotalScore = R(99999); });
  reads = HighScoreFileReads(store);
  const auto table = RebuildHighScores(store);
  EXPECT_EQ(table.Encode(), TableMergingEveryPlayer());
  EXPECT_EQ(table.Names[0], "Newcomer");
  EXPECT_EQ(HighScoreFileReads(store), reads);
}

struct NameCase {
  std::string a, b;
  bool same;
};

TEST(PlayerNames, SameOnTheFirstThirtyCharactersWithOnlyAToZFolded) {
  const std::string thirty = "Abcdefghij Klmnopqrst Uvwxyz12";
  const NameCase cases[] = {
      {"John Smith", "JOHN SMITH", true},
      {"jOhN sMiTh", "John Smith", true},
      {"John Smith", "John Smith ", false},
      {"Ann", "Anne", false},
      {"", "", true},
      {"[x]", "{X}", false},              // 0x5B and 0x7B differ by 32 but are no letters
      {"@^", "`~", false},
      {"\x82t\x82", "\x90T\x90", false},  // CP437 e-acute and E-acute: only a-z change
      {thirty + "X", thirty + "Y", true},
      {thirty, thirty + "Z", true},
      {thirty.substr(0, 29), thirty, false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(SamePlayerName(c.a, c.b), c.same) << '"' << c.a << "\" / \"" << c.b << '"';
    EXPECT_EQ(SamePlayerName(c.b, c.a), c.same) << '"' << c.b << "\" / \"" << c.a << '"';
  }
}

// The search looks at the name as stored: the length byte says where it
// ends (bytes behind it are not part of it), a length byte above 30 reads
// as 30, and the first match in file order wins.
TEST_F(DataFilesTest, SearchMatchesTheStoredNameField) {
  auto record = [](std::int16_t number, std::uint8_t length, const std::string& field) {
    PlayerRecord::Bytes bytes = NewPlayerRecordFor(number, "").Encode();
    bytes[2] = length;
    std::copy(field.begin(), field.end(), bytes.begin() + 3);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  std::vector<std::uint8_t> file;
  for (const auto& r : {record(0, 5, "Alice Smith"), record(1, 200, "abcdefghijklmnopqrstuvwxyzABCD"),
                        record(2, 3, "Bob"), record(3, 3, "BOB")}) {
    file.insert(file.end(), r.begin(), r.end());
  }
  test::WriteBytes("data/FltMRLIN.Dat", file);
  struct Search {
    std::string caller;
    FindResult result;
    std::int16_t number;
    std::string name;
  };
  const Search searches[] = {
      {"ALICE", FindResult::Found, 0, "Alice"},
      {"bob", FindResult::Found, 2, "Bob"},
      {"Alice Smith", FindResult::Added, 4, "Alice Smith"},
  };
  for (const Search& s : searches) {
    PlayerRecord current;
    std::int32_t count = 0;
    EXPECT_EQ(FindOrAddPlayer(store, s.caller, current, count), s.result) << s.caller;
    EXPECT_EQ(current.RecordNumber, s.number) << s.caller;
    EXPECT_EQ(current.PlayerName, s.name) << s.caller;
  }
  // The record whose length byte says 200 is passed over by the others'
  // searches, but its own caller is not given it to play with.
  PlayerRecord current;
  std::int32_t count = 0;
  EXPECT_EQ(RunTimeErrorOf([&] { FindOrAddPlayer(store, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD and more", current, count); }),
            kReadPastEnd);
}

// A number beyond what the game can reach (an exponent byte changed) is
// damage: the door refuses the record with the run-time error naming the
// field, in every record it takes, and spreads it nowhere.
TEST_F(DataFilesTest, ARecordBeyondWhatTheGameCanReachIsRefused) {
  PlayerRecord mine;
  std::int32_t count = 0;
  FindOrAddPlayer(store, "Ann", mine, count);
  LoadGameSettings(store);
  LoadHighScores(store);
  const auto players = test::FileBytes("data/FltMRLIN.Dat");
  const auto settings = test::FileBytes("data/Stats.Dat");
  struct Case {
    const char* what;
    const char* file;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    std::function<void()> take;
    const char* named;
  };
  const Case cases[] = {
      {"a total score of about 3e27", "data/FltMRLIN.Dat", 33, {0xDB}, [&] { ReadPlayer(store, 1); }, "TotalScore"},
      {"a name's length byte of 31", "data/FltMRLIN.Dat", 2, {31}, [&] { ReadPlayer(store, 1); }, "PlayerName"},
      {"a record number of -2", "data/FltMRLIN.Dat", 0, {0xFE, 0xFF}, [&] { ReadPlayer(store, 1); }, "RecordNumber"},
      {"a date of 13/45/26", "data/FltMRLIN.Dat", 52, {'1', '3', '/', '4', '5'}, [&] { ReadPlayer(store, 1); }, "LastPlayed"},
      {"the search's own record", "data/FltMRLIN.Dat", 33, {0xDB},
       [&] {
         PlayerRecord p;
         std::int32_t n = 0;
         FindOrAddPlayer(store, "ANN", p, n);
       },
       "TotalScore"},
      {"the high scores' ranking", "data/FltMRLIN.Dat", 33, {0xDB}, [&] { RebuildHighScores(store); }, "TotalScore"},
      {"a jackpot of about 3e27", "data/Stats.Dat", 1157, {0xDB}, [&] { LoadGameSettings(store); }, "JackpotAmount"},
  };
  for (const Case& c : cases) {
    test::WriteBytes("data/FltMRLIN.Dat", players);
    test::WriteBytes("data/Stats.Dat", settings);
    store.ranking.Reset();
    auto damaged = test::FileBytes(c.file);
    std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.at));
    test::WriteBytes(c.file, damaged);
    try {
      c.take();
      ADD_FAILURE() << c.what << ": taken";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, kReadPastEnd) << c.what;
      EXPECT_NE(end.detail.find(c.named), std::string::npos) << c.what << ": " << end.detail;
    }
    EXPECT_EQ(test::FileBytes(c.file), damaged) << c.what;
  }
}

// A file that is there but cannot be read is never taken for a missing one.
TEST_F(DataFilesTest, PresentButUnreadableFilesAreRunTimeErrors) {
  fs::create_directory("data/Stats.Dat");
  EXPECT_GT(RunTimeErrorOf([&] { LoadGameSettings(store); }), 0);
  fs::create_directory("data/FltMRLIN.Dat");
  PlayerRecord current;
  std::int32_t count = 0;
  EXPECT_GT(RunTimeErrorOf([&] { FindOrAddPlayer(store, "X", current, count); }), 0);
  test::WriteBytes("data/HallFame.Dat", {1, 2, 3});  // shorter than one record
  EXPECT_EQ(RunTimeErrorOf([&] { LoadHallOfFame(store); }), kReadPastEnd);
  EXPECT_TRUE(fs::is_directory("data/Stats.Dat"));
  EXPECT_EQ(fs::file_size("data/HallFame.Dat"), 3u);
}

// The run-time error of a damaged file names it and says what is wrong,
// and nothing is written over it.
TEST_F(DataFilesTest, RunTimeErrorsNameTheFileAndWhatIsWrong) {
  struct Case {
    const char* path;
    std::size_t bytes;
    std::function<void()> load;
    std::string detail;
  };
  const Case cases[] = {
      {"data/Stats.Dat", 100, [&] { LoadGameSettings(store); }, "data/Stats.Dat: 100 bytes, a settings record is 1,263"},
      {"data/HallFame.Dat", 3, [&] { LoadHallOfFame(store); }, "data/HallFame.Dat: 3 bytes, a hall-of-fame record is 548"},
      {"data/HighScor.Dat", 469, [&] { LoadHighScores(store); }, "data/HighScor.Dat: 469 bytes, a high-score record is 470"},
      {"data/FltMRLIN.Dat", 160, [&] { ReadPlayer(store, 2); }, "data/FltMRLIN.Dat: 160 bytes, fewer records than asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::WriteBytes(c.path, std::vector<std::uint8_t>(c.bytes, 0));
    try {
      c.load();
      ADD_FAILURE() << "no run-time error";
    } catch (const ProgramEnd& end) {
      EXPECT_TRUE(end.runTimeError);
      EXPECT_EQ(end.exitCode, kReadPastEnd);
      EXPECT_EQ(end.detail, c.detail);
      EXPECT_TRUE(end.dataFile);
    }
    EXPECT_EQ(fs::file_size(c.path), c.bytes);
  }
  fs::remove("data/Stats.Dat");
  fs::create_directory("data/Stats.Dat");
  try {
    LoadGameSettings(store);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.detail.substr(0, 16), "data/Stats.Dat: ");
  }
}

TEST_F(DataFilesTest, StrictAndLenientWrites) {
  // The high-score file is strict: writing it when it is gone is an error.
  EXPECT_EQ(RunTimeErrorOf([&] { WriteHighScores(store, ClearedHighScoreTable()); }), kFileNotFound);
  EXPECT_EQ(RunTimeErrorOf([&] { ReadPlayer(store, 1); }), kFileNotFound);
  // The settings are lenient: the write is lost, the game goes on.
  EXPECT_EQ(RunTimeErrorOf([&] { WriteGameSettings(store, NewGameSettingsFor("Mar")); }), 0);
  EXPECT_FALSE(fs::exists("data/Stats.Dat"));
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

// Another node that holds the lock while the rebuild waits for it, and
// writes a player meanwhile: the table written must hold that write.
struct LockHolderPlatform : FakePlatform {
  std::function<void()> onFirstDelay;
  void Delay(int milliseconds) override {
    if (onFirstDelay) std::exchange(onFirstDelay, nullptr)();
    FakePlatform::Delay(milliseconds);
  }
};

class RebuildUnderAnotherLockTest : public test::DoorTestOn<LockHolderPlatform> {
 protected:
  test::TempDataDir dir;
};

TEST_F(RebuildUnderAnotherLockTest, AWriteMadeWhileTheRebuildWaitsForTheLockIsInTheTable) {
  PlayerRecord current;
  std::int32_t count = 0;
  for (const char* name : {"Ann", "Bob", "Cid"}) {
    ASSERT_EQ(FindOrAddPlayer(store, name, current, count), FindResult::Added);
    UpdatePlayer(store, current, [](PlayerRecord& p) { p.TotalScore = R(100); });
  }
  ASSERT_EQ(FindOrAddPlayer(store, "Cid", current, count), FindResult::Found);
  RebuildHighScores(store);

  LockFile otherNode;
  int error = 0;
  ASSERT_EQ(otherNode.TryTake(LockFilePath(store), kLockFileContent, false, error), LockFile::Attempt::Taken);
  platform.onFirstDelay = [&] {
    PlayerRecord bob = ReadPlayer(store, 2);
    bob.TotalScore = R(9000);
    auto bytes = bob.Encode();
    std::fstream out("data/FltMRLIN.Dat", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(160);
    out.write(reinterpret_cast<const char*>(bytes.data()), 160);
    out.close();
    EXPECT_EQ(otherNode.Release(), 0);
  };
  const HighScoreTable table = RebuildHighScores(store);
  EXPECT_EQ(table.Names[0], "Bob");
  const auto stored = table.Encode();
  EXPECT_EQ(FileBytes("data/HighScor.Dat"), std::vector<std::uint8_t>(stored.begin(), stored.end()));
  EXPECT_EQ(stored, TableMergingEveryPlayer());
}

}  // namespace
}  // namespace fm
