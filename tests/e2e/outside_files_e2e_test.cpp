// What a careless sysop or a hostile user of the data directory can put in
// the place of a file: a FIFO (whose open would wait for a writer for ever),
// a directory, or a symbolic link to a file elsewhere (which a tool run as
// root would write through), or, for a data file, a second name of a file
// elsewhere (a hard link, written through just as well). For the door and
// every command of the tool:
// nothing hangs, nothing is written through a link, and where the program
// cannot go on it says which file is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "game_caller.h"

namespace fm {
namespace {

using test::TempDir;

constexpr int kTimeout = 15000;

enum class Intruder { Fifo, Directory, Link, HardLink };
constexpr Intruder kIntruders[] = {Intruder::Fifo, Intruder::Directory, Intruder::Link, Intruder::HardLink};

const char* IntruderName(Intruder intruder) {
  switch (intruder) {
    case Intruder::Fifo:
      return "a FIFO";
    case Intruder::Directory:
      return "a directory";
    case Intruder::Link:
      return "a symbolic link";
    case Intruder::HardLink:
      return "a hard link";
  }
  return "";
}

struct Place {
  const char* path;      // below the door's directory
  const char* dosName;   // as the door and the tool name it
};

constexpr Place kPlaces[] = {
    {"data/FltMRLIN.Dat", "FltMRLIN.Dat"}, {"data/HighScor.Dat", "HighScor.Dat"},
    {"data/HallFame.Dat", "HallFame.Dat"}, {"data/Stats.Dat", "Stats.Dat"},
    {"data/busy.$$$", "busy.$$$"},         {"MARLNTOP.ANS", "MARLNTOP.ANS"},
};

// A board with two players and every file in its place, then the intruder
// in place of one of them. A link points at a file outside that must stay
// as it is.
class Board {
 public:
  Board(const Place& place, Intruder intruder) : place_(place), intruder_(intruder) {
    test::WriteGameConfig(dir_);
    std::string players;
    for (const char* name : {"Alpha", "Beta"}) {
      const auto record = NewPlayerRecordFor(static_cast<std::int16_t>(players.size() / kPlayerRecordSize), name).Encode();
      players.append(record.begin(), record.end());
    }
    dir_.Write("data/FltMRLIN.Dat", players);
    auto put = [&](const char* name, auto bytes) { dir_.Write(name, std::string(bytes.begin(), bytes.end())); };
    put("data/Stats.Dat", NewGameSettingsFor("Jan").Encode());
    put("data/HallFame.Dat", NewHallOfFameFor("Jan").Encode());
    put("data/HighScor.Dat", ClearedHighScoreTable().Encode());
    const std::string at = dir_.File(place.path);
    // A hard link's other name holds what the file held, so that a program
    // that does not refuse it reads it and writes it through.
    if (intruder == Intruder::HardLink) victim_ = dir_.Read(place.path);
    dir_.Write("outside/victim", victim_);
    std::filesystem::remove(at);
    switch (intruder) {
      case Intruder::Fifo:
        EXPECT_EQ(::mkfifo(at.c_str(), 0666), 0);
        break;
      case Intruder::Directory:
        std::filesystem::create_directory(at);
        break;
      case Intruder::Link:
        std::filesystem::create_symlink(dir_.File("outside/victim"), at);
        break;
      case Intruder::HardLink:
        std::filesystem::create_hard_link(dir_.File("outside/victim"), at);
        break;
    }
  }

  const TempDir& dir() const { return dir_; }
  std::string What() const { return std::string(place_.path) + " as " + IntruderName(intruder_); }

  // The intruder is still there as it was put, and a link's target is
  // untouched. The bulletin, beside the door rather than in data/, may be
  // a link by which the sysop publishes it: that link is replaced by the
  // new file, never written through.
  void ExpectUntouched(const std::string& who) const {
    const std::string at = dir_.File(place_.path);
    struct stat st {};
    if (std::string(place_.dosName) == "MARLNTOP.ANS" && intruder_ == Intruder::Link) {
      EXPECT_EQ(dir_.Read("outside/victim"), victim_) << who << ": " << What() << " was written through";
      return;
    }
    ASSERT_EQ(::lstat(at.c_str(), &st), 0) << who << ": " << What() << " was removed";
    switch (intruder_) {
      case Intruder::Fifo:
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << who << ": " << What();
        break;
      case Intruder::Directory:
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << who << ": " << What();
        break;
      case Intruder::Link:
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << who << ": " << What() << " was replaced";
        break;
      case Intruder::HardLink:
        EXPECT_EQ(st.st_nlink, 2u) << who << ": " << What() << " was replaced";
        break;
    }
    EXPECT_EQ(dir_.Read("outside/victim"), victim_) << who << ": " << What() << " was written through";
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("outside"))) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << who << ": " << What() << " made something outside";
  }

 private:
  TempDir dir_;
  Place place_;
  Intruder intruder_;
  std::string victim_ = "the sysop's own file\n";
};

test::CapturedRun Tool(const TempDir& dir, const std::vector<std::string>& args) {
  test::SessionOptions options;
  options.program = FM_ADMIN_BINARY;
  options.args = {"-C", dir.path()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return test::RunCaptured(options, {}, kTimeout);
}

// Every command of the tool, with the arguments that make it do its work.
const std::vector<std::vector<std::string>> kToolCommands = {
    {"players"}, {"top"},    {"settings"}, {"set", "jackpot", "12345"}, {"delete", "Alpha"},
    {"bulletin"}, {"check"}, {"repair"},   {"reset", "--yes"},
};

// A hard link is a data file's intruder; the lock file and the bulletin are
// made anew by whoever writes them.
bool Applies(const Place& place, Intruder intruder) {
  const std::string name = place.dosName;
  return intruder != Intruder::HardLink || (name != "busy.$$$" && name != "MARLNTOP.ANS");
}

// Which places a command touches at all; the others must not stop it.
bool Touches(const std::vector<std::string>& command, const Place& place) {
  const std::string name = place.dosName;
  const std::string& c = command[0];
  if (name == "MARLNTOP.ANS") return c == "bulletin";
  if (c == "check" || c == "repair") return true;
  if (name == "busy.$$$") return c == "set" || c == "delete" || c == "bulletin" || c == "reset";
  if (c == "players") return name == "FltMRLIN.Dat";
  if (c == "top") return name == "FltMRLIN.Dat" || name == "HallFame.Dat";
  if (c == "settings" || c == "set") return name == "Stats.Dat";
  if (c == "delete" || c == "bulletin") return name == "FltMRLIN.Dat" || name == "HighScor.Dat";
  if (c == "reset") return name == "FltMRLIN.Dat" || name == "HighScor.Dat";
  return false;
}

TEST(OutsideFiles, NoToolCommandHangsOrWritesThroughALinkAndEachNamesTheFile) {
  for (const Place& place : kPlaces) {
    for (Intruder intruder : kIntruders) {
      if (!Applies(place, intruder)) continue;
      for (const auto& command : kToolCommands) {
        Board board(place, intruder);
        const std::string who = command[0];
        const test::CapturedRun run = Tool(board.dir(), command);
        ASSERT_TRUE(run.exitCode.has_value()) << who << " hung on " << board.What();
        board.ExpectUntouched(who);
        // A link elsewhere than data/ (the bulletin's, beside the door) is
        // the sysop's way to publish it: replaced, never written through.
        if (std::string(place.dosName) == "MARLNTOP.ANS" && intruder == Intruder::Link) continue;
        if (!Touches(command, place)) {
          EXPECT_EQ(*run.exitCode, 0) << who << " with " << board.What() << ": " << run.err;
          continue;
        }
        const std::string said = run.out + run.err;
        EXPECT_NE(*run.exitCode, 0) << who << " with " << board.What() << ": " << said;
        EXPECT_NE(said.find(place.dosName), std::string::npos) << who << " with " << board.What() << ": " << said;
      }
    }
  }
}

// `check` says what is wrong in words a sysop can act on.
TEST(OutsideFiles, CheckReportsALinkAndWhatIsNoFile) {
  struct Case {
    Place place;
    Intruder intruder;
    const char* words;
  };
  const Case cases[] = {
      {kPlaces[3], Intruder::Link, "data/Stats.Dat: is a symbolic link, which the game does not follow"},
      {kPlaces[1], Intruder::Fifo, "data/HighScor.Dat: is not a regular file"},
      {kPlaces[0], Intruder::Directory, "data/FltMRLIN.Dat: is a directory, not a file"},
      {kPlaces[4], Intruder::Link, "data/busy.$$$: is a symbolic link, which the game does not follow"},
      {kPlaces[4], Intruder::Fifo, "data/busy.$$$: is not a regular file"},
      {kPlaces[0], Intruder::HardLink, "data/FltMRLIN.Dat: is a file with another name elsewhere (a hard link)"},
  };
  for (const Case& c : cases) {
    Board board(c.place, c.intruder);
    const test::CapturedRun run = Tool(board.dir(), {"check"});
    EXPECT_EQ(run.exitCode, 1) << board.What();
    EXPECT_NE(run.out.find(c.words), std::string::npos) << board.What() << ": " << run.out;
  }
}

// The door, called by a caller who only looks and quits: with any of the
// files out of place it ends by itself with the run-time error naming the
// file, on the console and in the log.
TEST(OutsideFiles, TheDoorEndsWithTheRunTimeErrorNamingTheFileAndWritesNoLink) {
  for (const Place& place : kPlaces) {
    for (Intruder intruder : kIntruders) {
      if (!Applies(place, intruder)) continue;
      Board board(place, intruder);
      test::GameCaller caller(test::GameOptions(board.dir().path(), ""), "Alpha", 0, 1, false);
      const auto start = std::chrono::steady_clock::now();
      while (!caller.Finished() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kTimeout)) {
        if (!caller.Poll()) {
          if (auto code = caller.session.WaitForExit(20)) {
            caller.exitCode = *code;
            break;
          }
        }
      }
      ASSERT_GE(caller.exitCode, 0) << "the door hung with " << board.What() << "\n" << caller.session.ScreenDump();
      board.ExpectUntouched("the door");
      if (std::string(place.dosName) == "MARLNTOP.ANS" && intruder == Intruder::Link) {
        EXPECT_EQ(caller.exitCode, 0);
        continue;
      }
      EXPECT_NE(caller.exitCode, 0) << board.What();
      const std::string log = board.dir().Read("flintmarlin.log");
      EXPECT_NE(log.find("Runtime error " + std::to_string(caller.exitCode)), std::string::npos) << board.What() << log;
      EXPECT_NE(log.find(place.dosName), std::string::npos) << board.What() << ": " << log;
    }
  }
}

}  // namespace
}  // namespace fm
