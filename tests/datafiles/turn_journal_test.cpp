// The journal of shown turns: its file format read back whatever was cut
// off, a journal left by a process that is gone stored once by whoever
// takes the node lock next, and a resolution half written finished again
// without applying its turns twice.
#include "datafiles/turn_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "door/door.h"
#include "storage/journal_file.h"
#include "support/data_dir.h"
#include "support/door_test.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

SixByteReal R(double v) { return SixByteReal::FromDouble(v); }

TurnResult Loss(const PlayerRecord& player, double bet) {
  return {player.RecordNumber, player.PlayerName, R(-bet), R(bet), false};
}

TEST(JournalFormat, EntriesReadBackAndACutOrDamagedTailIsNotAnEntry) {
  const JournalEntry first{JournalEntryKind::Turn, 1, EncodeTurnResult({3, "Ann", R(500), R(0), false})};
  const JournalEntry second{JournalEntryKind::Turn, 2, EncodeTurnResult({3, "Ann", R(-100), R(100), false})};
  std::vector<std::uint8_t> bytes = EncodeJournalEntry(first);
  const std::size_t firstSize = bytes.size();
  const auto more = EncodeJournalEntry(second);
  bytes.insert(bytes.end(), more.begin(), more.end());

  JournalContents whole = DecodeJournal(bytes);
  ASSERT_EQ(whole.entries.size(), 2u);
  EXPECT_EQ(whole.entries[0], first);
  EXPECT_EQ(whole.entries[1], second);
  EXPECT_EQ(whole.tornBytes, 0u);
  EXPECT_EQ(DecodeTurnResult(whole.entries[1].payload), (TurnResult{3, "Ann", R(-100), R(100), false}));

  // Every cut inside the second entry leaves the first alone.
  for (std::size_t cut = firstSize; cut < bytes.size(); ++cut) {
    const JournalContents part = DecodeJournal(std::span(bytes).first(cut));
    ASSERT_EQ(part.entries.size(), 1u) << cut;
    EXPECT_EQ(part.tornBytes, cut - firstSize);
  }
  // A changed byte anywhere in the second entry ends the reading there.
  for (std::size_t at = firstSize; at < bytes.size(); ++at) {
    auto damaged = bytes;
    damaged[at] ^= 0x40;
    EXPECT_EQ(DecodeJournal(damaged).entries.size(), 1u) << at;
  }
}

TEST(JournalFormat, PayloadsOfTheWrongSizeOrFlagsAreRefused) {
  auto turn = EncodeTurnResult({1, "Bob", R(1), R(0), true});
  EXPECT_TRUE(DecodeTurnResult(turn).has_value());
  turn.back() = 2;
  EXPECT_FALSE(DecodeTurnResult(turn).has_value());
  turn.pop_back();
  EXPECT_FALSE(DecodeTurnResult(turn).has_value());
  auto name = EncodeTurnResult({1, "Bob", R(1), R(0), false});
  name[2] = 31;
  EXPECT_FALSE(DecodeTurnResult(name).has_value());

  TurnResolution resolution;
  resolution.position = 4;
  resolution.player.PlayerName = "Bob";
  auto bytes = EncodeTurnResolution(resolution);
  ASSERT_TRUE(DecodeTurnResolution(bytes).has_value());
  EXPECT_FALSE(DecodeTurnResolution(bytes)->settings.has_value());
  bytes[4 + kPlayerRecordSize] = 7;
  EXPECT_FALSE(DecodeTurnResolution(bytes).has_value());
}

// The node lock held by another process of the board, and the journal's
// own process, are real processes here: a forked child plays the node.
class TurnJournalTest : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    LoadGameSettings(store);
    std::int32_t count = 0;
    ASSERT_EQ(FindOrAddPlayer(store, "Ann", ann_, count), FindResult::Added);
    ASSERT_EQ(FindOrAddPlayer(store, "Bob", bob_, count), FindResult::Added);
  }

  // Runs `node` in a child process that then ends as `how` says: by exit
  // (its journal left closed) or by SIGKILL.
  void InAnotherNode(const std::function<void()>& node, bool kill = false) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      store.journal.Reset();
      try {
        node();
      } catch (...) {
        ::_exit(3);
      }
      if (kill) ::raise(SIGKILL);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (kill) {
      ASSERT_TRUE(WIFSIGNALED(status));
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }

  PlayerRecord Stored(std::int16_t n) { return ReadPlayer(store, static_cast<std::int16_t>(n + 1)); }
  GameSettings StoredSettings() {
    GameSettings s;
    EXPECT_TRUE(ReadGameSettings(store, 1, s));
    return s;
  }
  static std::size_t Journals() {
    return fs::exists("data/journal") ? JournalFilesIn("data/journal").size() : 0;
  }

  test::TempDataDir dir;
  PlayerRecord ann_, bob_;
};

TEST_F(TurnJournalTest, ATurnRecordedAndStoredChangesTheRecordsOnceAndEmptiesTheJournal) {
  std::string why;
  ASSERT_TRUE(RecordTurn(store, Loss(ann_, 100), why)) << why;
  ASSERT_TRUE(RecordTurn(store, {ann_.RecordNumber, ann_.PlayerName, R(300), R(0), false}, why)) << why;
  EXPECT_TRUE(HasRecordedTurns(store));
  PlayerRecord player = ann_;
  GameSettings settings = LoadGameSettings(store);
  ASSERT_TRUE(StoreRecordedTurns(store, player, settings));
  EXPECT_FALSE(HasRecordedTurns(store));
  EXPECT_EQ(Stored(0).TotalScore.ToDouble(), 1200);
  EXPECT_EQ(Stored(0).TodayScore.ToDouble(), 200);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10100);
  EXPECT_EQ(player.TotalScore.ToDouble(), 1200);
  EXPECT_EQ(settings.JackpotAmount.ToDouble(), 10100);
  // Storing again, or taking the lock, changes nothing more.
  ASSERT_TRUE(StoreRecordedTurns(store, player, settings));
  WithNodeLock(store, DataFile::Players, [] {});
  EXPECT_EQ(Stored(0).TotalScore.ToDouble(), 1200);
  EXPECT_EQ(fs::file_size(TurnJournalPath(store)), 0u);
  CloseTurnJournal(store);
  EXPECT_EQ(Journals(), 0u);
}

// A node that showed its results and was killed before it could store them
// (or hung up while another node held the lock): the next taking of the
// lock anywhere stores them, once, and the journal goes.
TEST_F(TurnJournalTest, TheTurnsOfANodeThatIsGoneAreStoredOnceByTheNextHolderOfTheLock) {
  for (bool kill : {false, true}) {
    const double before = Stored(1).TotalScore.ToDouble();
    const double jackpot = StoredSettings().JackpotAmount.ToDouble();
    InAnotherNode(
        [&] {
          std::string why;
          if (!RecordTurn(store, Loss(bob_, 40), why)) ::_exit(4);
          if (!RecordTurn(store, Loss(bob_, 60), why)) ::_exit(4);
        },
        kill);
    EXPECT_EQ(Journals(), 1u);
    EXPECT_EQ(AbandonedTurnJournals(store).size(), 1u);
    EXPECT_EQ(AbandonedTurnJournals(store)[0].turns, 2u);
    EXPECT_EQ(Stored(1).TotalScore.ToDouble(), before) << "nothing stored before the lock is taken";
    // Any write of this node: the sysop changing a setting, say.
    UpdateGameSettings(store, LoadGameSettings(store), [](GameSettings& s) { s.BellsOn = false; });
    EXPECT_EQ(Stored(1).TotalScore.ToDouble(), before - 100) << kill;
    EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), jackpot + 100) << kill;
    EXPECT_EQ(Journals(), 0u);
    WithNodeLock(store, DataFile::Players, [] {});
    EXPECT_EQ(Stored(1).TotalScore.ToDouble(), before - 100) << "stored once";
  }
}

// Killed after the resolution reached the journal, in the middle of writing
// the records: the resolution is written again as it was, and the turns it
// settled are not applied a second time.
TEST_F(TurnJournalTest, AResolutionHalfWrittenIsFinishedWithoutApplyingItsTurnsTwice) {
  InAnotherNode(
      [&] {
        std::string why;
        if (!RecordTurn(store, Loss(bob_, 250), why)) ::_exit(4);
        // What the dying node had begun: its resolution, and the player
        // record written, the settings not.
        JournalFile journal;
        const std::string path = TurnJournalPath(store);
        store.journal.Reset();
        bool gone = false;
        if (journal.OpenIfAbandoned(path, gone) != 0 || !gone) ::_exit(5);
        TurnResolution resolution;
        resolution.position = bob_.RecordNumber;
        resolution.player = Stored(1);
        resolution.settings = StoredSettings();
        ApplyTurnResult(Loss(bob_, 250), resolution.player, *resolution.settings);
        if (journal.Append({JournalEntryKind::Resolved, 1, EncodeTurnResolution(resolution)}) != 0) ::_exit(6);
        StorePlayerLastingly(store, resolution.position, resolution.player);
      },
      true);
  EXPECT_EQ(Stored(1).TotalScore.ToDouble(), 750);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10000);
  WithNodeLock(store, DataFile::Players, [] {});
  EXPECT_EQ(Stored(1).TotalScore.ToDouble(), 750);
  EXPECT_EQ(Stored(1).TodayScore.ToDouble(), -250);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10250);
  EXPECT_EQ(Journals(), 0u);
}

// Two nodes gone: one left a turn not stored, the other a resolution not
// written yet (its records as they were to be). The resolution is written
// first, whatever the journals' names: merged after the turn it would undo
// it.
TEST_F(TurnJournalTest, AResolutionLeftIsWrittenBeforeAnyTurnIsStoredOnTop) {
  fs::create_directory("data/journal");
  auto write = [](const char* path, const std::vector<JournalEntry>& entries) {
    std::vector<std::uint8_t> bytes;
    for (const JournalEntry& entry : entries) {
      const auto encoded = EncodeJournalEntry(entry);
      bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    test::WriteBytes(path, bytes);
  };
  write("data/journal/node1-1.jnl", {{JournalEntryKind::Turn, 1, EncodeTurnResult(Loss(ann_, 30))}});
  TurnResolution resolution;
  resolution.position = bob_.RecordNumber;
  resolution.player = Stored(1);
  resolution.settings = StoredSettings();
  ApplyTurnResult(Loss(bob_, 50), resolution.player, *resolution.settings);
  write("data/journal/node1-2.jnl", {{JournalEntryKind::Turn, 1, EncodeTurnResult(Loss(bob_, 50))},
                                     {JournalEntryKind::Resolved, 1, EncodeTurnResolution(resolution)}});
  WithNodeLock(store, DataFile::Players, [] {});
  EXPECT_EQ(Stored(0).TotalScore.ToDouble(), 970);
  EXPECT_EQ(Stored(1).TotalScore.ToDouble(), 950);
  EXPECT_EQ(StoredSettings().JackpotAmount.ToDouble(), 10080);
  EXPECT_EQ(Journals(), 0u);
}

// The journal of a node that still runs is its own to store, whatever
// this node writes meanwhile.
TEST_F(TurnJournalTest, ALiveNodesJournalIsLeftToIt) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    store.journal.Reset();
    std::string why;
    char c = RecordTurn(store, Loss(bob_, 10), why) ? 'r' : 'x';
    (void)!::write(fromChild[1], &c, 1);
    (void)!::read(toChild[0], &c, 1);
    PlayerRecord player = bob_;
    GameSettings settings = LoadGameSettings(store);
    c = StoreRecordedTurns(store, player, settings) ? 's' : 'x';
    (void)!::write(fromChild[1], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
  ASSERT_EQ(c, 'r');
  WithNodeLock(store, DataFile::Players, [] {});
  EXPECT_EQ(Stored(1).TotalScore.ToDouble(), 1000);
  EXPECT_TRUE(AbandonedTurnJournals(store).empty());
  ASSERT_EQ(::write(toChild[1], "g", 1), 1);
  ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
  EXPECT_EQ(c, 's');
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(Stored(1).TotalScore.ToDouble(), 990);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
}

// Where the journal cannot be made (here a file where its folder goes),
// no turn is recorded and the reason names the place.
TEST_F(TurnJournalTest, AJournalThatCannotBeWrittenRecordsNothingAndSaysWhere) {
  test::WriteBytes("data/journal", {'x'});
  std::string why;
  EXPECT_FALSE(RecordTurn(store, Loss(ann_, 100), why));
  EXPECT_NE(why.find("data/journal"), std::string::npos) << why;
  EXPECT_FALSE(HasRecordedTurns(store));
}

// The journals' folder as a link elsewhere: no journal is written there,
// and nothing where it points is stored or removed.
TEST_F(TurnJournalTest, AJournalFolderThatIsALinkIsNeitherWrittenNorReadThrough) {
  fs::create_directory("elsewhere");
  test::WriteBytes("elsewhere/victim.jnl", {'v'});
  fs::create_directory_symlink(fs::absolute("elsewhere"), "data/journal");
  std::string why;
  EXPECT_FALSE(RecordTurn(store, Loss(ann_, 100), why));
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  WithNodeLock(store, DataFile::Players, [] {});
  EXPECT_TRUE(AbandonedTurnJournals(store).empty());
  EXPECT_EQ(test::FileBytes("elsewhere/victim.jnl"), std::vector<std::uint8_t>{'v'});
  EXPECT_EQ(std::distance(fs::directory_iterator("elsewhere"), fs::directory_iterator()), 1);
  bool reported = false;
  for (const Finding& f : CheckDataFiles(store)) reported |= f.file == "data/journal" && f.problem.find("symbolic link") != std::string::npos;
  EXPECT_TRUE(reported) << "check names the link";
}

// A journal whose entries cannot be read is left for the sysop, and the
// log says so once.
TEST_F(TurnJournalTest, ADamagedJournalIsLeftAndReportedOnce) {
  fs::create_directory("data/journal");
  auto entry = EncodeJournalEntry({JournalEntryKind::Turn, 1, std::vector<std::uint8_t>(5, 0)});
  test::WriteBytes("data/journal/node9-1.jnl", entry);
  WithNodeLock(store, DataFile::Players, [] {});
  WithNodeLock(store, DataFile::Players, [] {});
  EXPECT_TRUE(fs::exists("data/journal/node9-1.jnl"));
  ASSERT_EQ(AbandonedTurnJournals(store).size(), 1u);
  EXPECT_TRUE(AbandonedTurnJournals(store)[0].damaged);
  int told = 0;
  for (const std::string& line : platform.logged) told += line.find("node9-1.jnl holds entries") != std::string::npos;
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace fm
