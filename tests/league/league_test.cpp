// The league on three or four boards in directories of their own, the
// mailer played by moving files between their folders: the bad files the
// hub and members must set aside, replays, healing, late joiners, the
// month's champion and the configuration's errors.
#include "league/league.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "datafiles/records.h"
#include "league/keys.h"
#include "league/league_config.h"
#include "league/league_coordinator.h"
#include "league/league_file.h"
#include "support/data_dir.h"
#include "support/door_test.h"

namespace fm::league {
namespace {

namespace fs = std::filesystem;

SixByteReal R(double v) { return SixByteReal::FromDouble(v); }

struct Player {
  std::string name;
  double total;
};

struct Board {
  fs::path dir;
  LeagueConfig config;
  SecretKey key;
  PublicKey pub{};
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class LeagueTest : public test::DoorTest {
 public:
  void SetUp() override {
    test::DoorTest::SetUp();
    hub = MakeBoard("hub", Role::Hub, "HUB", "1:100/1");
    one = MakeBoard("one", Role::Member, "ONE", "1:100/2");
    two = MakeBoard("two", Role::Member, "TWO", "1:100/3");
    Join(one);
    Join(two);
  }

  Board MakeBoard(const std::string& name, Role role, const std::string& tag, const std::string& address) {
    Board b;
    b.dir = root.path() / name;
    fs::create_directories(b.dir / "data");
    fs::create_directories(b.dir / "in");
    b.config.league = "TESTLG";
    b.config.role = role;
    b.config.tag = tag;
    b.config.address = address;
    b.config.hub = "1:100/1";
    b.config.outbound = "out";
    b.config.inbound = "in";
    In(b, [&] {
      std::string error;
      EXPECT_TRUE(MakeBoardKeys(error)) << error;
      EXPECT_TRUE(LoadSecretKey(b.key, error)) << error;
    });
    b.pub = PublicHalf(b.key);
    return b;
  }

  void Join(Board& member) {
    hub.config.members.push_back({member.config.address, member.config.tag, member.pub});
    member.config.hubKey = hub.pub;
  }

  void In(const Board& b, const std::function<void()>& work) {
    const fs::path old = fs::current_path();
    fs::current_path(b.dir);
    store.ranking.Reset();
    work();
    fs::current_path(old);
  }

  void SetPlayers(const Board& b, const std::vector<Player>& players) {
    std::string bytes;
    std::int16_t n = 0;
    for (const Player& p : players) {
      PlayerRecord r = NewPlayerRecordFor(n++, p.name);
      r.TotalScore = R(p.total);
      r.LastPlayed = "12/20/26";
      const auto encoded = r.Encode();
      bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    WriteAll(b.dir / "data" / "FltMRLIN.Dat", bytes);
  }

  RunReport Run(const Board& b) {
    RunReport report;
    In(b, [&] {
      std::string error;
      EXPECT_TRUE(RunLeague(b.config, clock, log, report, error)) << error;
    });
    return report;
  }

  // What the mailers would do in a poll of the hub by this member, with
  // the number of files that went each way.
  struct Moved {
    int up = 0;    // to the hub
    int down = 0;  // to the member
  };
  Moved Poll(const Board& member) {
    Moved moved;
    moved.up = MoveAll(member.dir / "out", hub.dir / "in");
    moved.down = MoveAll(hub.dir / "out" / member.config.tag, member.dir / "in");
    return moved;
  }

  static int MoveAll(const fs::path& from, const fs::path& to) {
    int n = 0;
    if (!fs::exists(from)) return n;
    for (const auto& entry : fs::directory_iterator(from)) {
      if (entry.is_regular_file()) {
        fs::rename(entry.path(), to / entry.path().filename());
        ++n;
      }
    }
    return n;
  }

  // One exchange after a restore: every member runs and polls, the hub
  // runs, and so once more, as cron and binkd's exec make it; the files
  // that went each way, for each member.
  std::map<std::string, Moved> Exchange() {
    std::map<std::string, Moved> moved;
    for (int pass = 0; pass < 2; ++pass) {
      for (const Board* m : {&one, &two}) {
        Run(*m);
        const Moved once = Poll(*m);
        moved[m->config.tag].up += once.up;
        moved[m->config.tag].down += once.down;
      }
      Run(hub);
      for (const Board* m : {&one, &two}) {
        const Moved once = Poll(*m);
        moved[m->config.tag].up += once.up;
        moved[m->config.tag].down += once.down;
        Run(*m);
      }
    }
    return moved;
  }

  // A round as cron and the mailers make it: members export, poll, the hub
  // merges, members poll again and take the standings.
  void Round() {
    Run(one);
    Run(two);
    Poll(one);
    Poll(two);
    Run(hub);
    Poll(one);
    Poll(two);
    Run(one);
    Run(two);
  }

  // After the hub's run, the members take its standings: each holds one
  // champion, TWO's Cy with this score, for December 2026.
  void ExpectDecembersChampionOnEveryBoard(double score) {
    Poll(one);
    Poll(two);
    Run(one);
    Run(two);
    for (const Board* b : {&hub, &one, &two}) {
      const Standings s = StandingsOf(*b);
      ASSERT_EQ(s.hallOfFame.size(), 1u);
      EXPECT_EQ(s.hallOfFame[0].name, "Cy");
      EXPECT_EQ(s.hallOfFame[0].tag, "TWO");
      EXPECT_EQ(s.hallOfFame[0].score.ToDouble(), score);
      EXPECT_EQ(s.hallOfFame[0].month, (Month{2026, 12}));
    }
  }

  Standings StandingsOf(const Board& b) {
    Standings s;
    In(b, [&] { EXPECT_TRUE(LoadStandings(s)); });
    return s;
  }

  // Names with tags, best first.
  static std::vector<std::string> Table(const Standings& s) {
    std::vector<std::string> rows;
    for (const LeaguePlayer& p : s.players) {
      rows.push_back(p.player.name + " [" + s.boards[p.board].tag + "] " +
                     std::to_string(static_cast<long long>(p.player.total.ToDouble())));
    }
    return rows;
  }

  Snapshot SnapshotFrom(const Board& b, std::uint32_t sequence, const std::vector<Player>& players) {
    Snapshot s;
    s.header.league = "TESTLG";
    s.header.sender = b.config.address;
    s.header.epoch = 1;
    s.header.sequence = sequence;
    s.header.month = Month{clock.today.year, clock.today.month};
    s.header.time = clock.seconds;
    s.header.version = "1.0";
    for (const Player& p : players) s.players.push_back({p.name, R(p.total), R(0), 3, "12/20/26"});
    return s;
  }

  static std::string Signed(const std::string& part, const SecretKey& key) { return part + Sign(part, key); }

  LeagueStatus StatusOf(const Board& b) {
    LeagueStatus status;
    In(b, [&] {
      std::string error;
      EXPECT_TRUE(ReadLeagueStatus(b.config, clock, status, error)) << error;
    });
    return status;
  }

  // A coordinator's change on the hub, as the tool makes it.
  void OnHub(const std::function<bool(std::string&)>& change) {
    In(hub, [&] {
      std::string error;
      EXPECT_TRUE(change(error)) << error;
    });
  }

  std::vector<std::string> Quarantined(const Board& b) {
    std::vector<std::string> names;
    const fs::path q = b.dir / "league" / "quarantine";
    if (!fs::exists(q)) return names;
    for (const auto& entry : fs::directory_iterator(q)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDataDir root{false};
  Moment clock{1'798'200'000, CalendarDate{2026, 12, 25}};
  std::vector<std::string> logged;
  LogLine log = [this](std::string_view line) { logged.emplace_back(line); };
  Board hub, one, two;
};

TEST_F(LeagueTest, ARoundGivesEveryBoardTheSameStandingsWithTags) {
  SetPlayers(hub, {{"Hal", 900}});
  SetPlayers(one, {{"Ann", 5000}, {"Bob", 100}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  const std::vector<std::string> expected = {"Ann [ONE] 5000", "Cy [TWO] 2500", "Hal [HUB] 900", "Bob [ONE] 100"};
  EXPECT_EQ(Table(StandingsOf(hub)), expected);
  EXPECT_EQ(Table(StandingsOf(one)), expected);
  EXPECT_EQ(Table(StandingsOf(two)), expected);
  // Each board's standings are made for it.
  for (const Board* b : {&hub, &one, &two}) EXPECT_EQ(StandingsOf(*b).recipient, b->config.address);
  const Standings s = StandingsOf(one);
  ASSERT_EQ(s.boards.size(), 3u);
  EXPECT_EQ(s.boards[0].tag, "ONE");  // the most points first
  EXPECT_EQ(s.boards[0].players, 2u);

  // Quiet afterwards: nothing changed, so nothing is sent by anyone once
  // the acknowledgements are in.
  Round();
  Round();
  EXPECT_TRUE(Run(one).sent.empty());
  EXPECT_TRUE(Run(hub).sent.empty());
}

TEST_F(LeagueTest, TheStatusNamesBoardsNotHeardFromForThreeDays) {
  SetPlayers(one, {{"Ann", 5000}});
  Round();
  Round();
  EXPECT_TRUE(Run(two).sent.empty());  // nothing new
  clock.seconds += 2 * 24 * 3600;
  EXPECT_EQ(Run(two).sent.size(), 1u);  // but a word once a day
  Poll(two);
  Run(hub);
  clock.seconds += 2 * 24 * 3600;  // ONE last heard four days ago, TWO two
  LeagueStatus status;
  In(hub, [&] {
    std::string error;
    ASSERT_TRUE(ReadLeagueStatus(hub.config, clock, status, error)) << error;
  });
  std::map<std::string, bool> quiet;
  for (const BoardStatus& b : status.boards) quiet[b.line.tag] = b.quiet;
  EXPECT_EQ(quiet, (std::map<std::string, bool>{{"HUB", false}, {"ONE", true}, {"TWO", false}}));
}

TEST_F(LeagueTest, AMemberSeesAsHeardTheBoardsTheHubHearsFromDaily) {
  SetPlayers(one, {{"Ann", 5000}});
  Round();
  Round();
  for (int day = 1; day <= 5; ++day) {  // nothing new, only each board's daily word
    clock.seconds += 24 * 3600;
    Round();
  }
  LeagueStatus status;
  In(two, [&] {
    std::string error;
    ASSERT_TRUE(ReadLeagueStatus(two.config, clock, status, error)) << error;
  });
  std::map<std::string, bool> quiet;
  for (const BoardStatus& b : status.boards) quiet[b.line.tag] = b.quiet;
  EXPECT_EQ(quiet, (std::map<std::string, bool>{{"HUB", false}, {"ONE", false}, {"TWO", false}}));
}

TEST_F(LeagueTest, LostFilesHealOnTheNextCycle) {
  SetPlayers(one, {{"Ann", 5000}});
  Run(one);
  fs::remove_all(one.dir / "out");  // lost before the poll
  Poll(one);
  Run(hub);
  EXPECT_TRUE(Table(StandingsOf(hub)).empty() || Table(StandingsOf(hub))[0] != "Ann [ONE] 5000");
  Run(one);  // nothing of its data in the standings, nothing on its way: sent again
  Poll(one);
  Run(hub);
  EXPECT_EQ(Table(StandingsOf(hub)).at(0), "Ann [ONE] 5000");
  fs::remove_all(hub.dir / "out" / "ONE");  // the standings lost on the way back
  Run(hub);
  Poll(one);
  Run(one);
  EXPECT_EQ(Table(StandingsOf(one)).at(0), "Ann [ONE] 5000");
}

TEST_F(LeagueTest, AReplayAndAnOutOfOrderPairChangeNothing) {
  const std::string first = Signed(EncodeSnapshot(SnapshotFrom(one, 1, {{"Ann", 100}})), one.key);
  const std::string second = Signed(EncodeSnapshot(SnapshotFrom(one, 2, {{"Ann", 200}})), one.key);
  WriteAll(hub.dir / "in" / "AAAAAAA2.LGS", second);
  Run(hub);
  WriteAll(hub.dir / "in" / "AAAAAAA1.LGS", first);  // the older one arrives late
  RunReport late = Run(hub);
  EXPECT_EQ(late.unchanged.size(), 1u);
  EXPECT_FALSE(late.merged);
  EXPECT_EQ(Table(StandingsOf(hub)).at(0), "Ann [ONE] 200");
  const std::string before = ReadAll(hub.dir / kStandingsFile);
  WriteAll(hub.dir / "in" / "AAAAAAA2.LGS", second);  // sent again
  RunReport replay = Run(hub);
  EXPECT_EQ(replay.unchanged.size(), 1u);
  EXPECT_TRUE(replay.quarantined.empty());
  EXPECT_EQ(ReadAll(hub.dir / kStandingsFile), before);
  EXPECT_FALSE(fs::exists(hub.dir / "in" / "AAAAAAA2.LGS"));
}

struct BadFile {
  const char* what;
  Problem reason;
  std::function<std::string(LeagueTest&, const Board& one, const Board& two)> make;
};

TEST_F(LeagueTest, EveryBadFileIsQuarantinedWithItsReason) {
  auto good = [this](const Board& from) {
    return Signed(EncodeSnapshot(SnapshotFrom(from, 5, {{"Ann", 100}})), from.key);
  };
  const std::vector<BadFile> cases = {
      {"unsigned", Problem::Unsigned,
       [](LeagueTest& t, const Board& a, const Board&) { return EncodeSnapshot(t.SnapshotFrom(a, 5, {{"Ann", 1}})); }},
      {"signed by another member", Problem::WronglySigned,
       [](LeagueTest& t, const Board& a, const Board& b) {
         return Signed(EncodeSnapshot(t.SnapshotFrom(a, 5, {{"Ann", 1}})), b.key);
       }},
      {"a score changed after signing", Problem::WronglySigned,
       [&](LeagueTest&, const Board& a, const Board&) {
         std::string bytes = good(a);
         bytes[bytes.size() - 64 - 20] ^= 0x01;
         return bytes;
       }},
      {"from an unknown board", Problem::UnknownBoard,
       [](LeagueTest& t, const Board& a, const Board&) {
         Snapshot s = t.SnapshotFrom(a, 5, {{"Ann", 1}});
         s.header.sender = "1:100/99";
         return Signed(EncodeSnapshot(s), a.key);
       }},
      {"game settings cut short", Problem::Malformed,
       [](LeagueTest& t, const Board& a, const Board&) {
         std::string part = EncodeSnapshot(t.SnapshotFrom(a, 5, {{"Ann", 1}}));
         part.resize(part.size() - 3);
         part[8] = static_cast<char>(part.size());
         return Signed(part, a.key);
       }},
      {"from an older epoch", Problem::OlderEpoch,
       [](LeagueTest& t, const Board& a, const Board&) {
         Snapshot s = t.SnapshotFrom(a, 5, {{"Ann", 1}});
         s.header.epoch = 0;
         return Signed(EncodeSnapshot(s), a.key);
       }},
      {"of a newer major version", Problem::NewerMajorVersion,
       [&](LeagueTest&, const Board& a, const Board&) {
         std::string bytes = good(a);
         bytes[4] = 2;
         return bytes;
       }},
      {"truncated", Problem::Truncated,
       [&](LeagueTest&, const Board& a, const Board&) { return good(a).substr(0, 40); }},
      {"cut inside its signature", Problem::Truncated,
       [&](LeagueTest&, const Board& a, const Board&) {
         std::string bytes = good(a);
         return bytes.substr(0, bytes.size() - 10);
       }},
      {"oversized", Problem::Oversized,
       [&](LeagueTest&, const Board& a, const Board&) { return good(a) + std::string(kMaxFileBytes, 'x'); }},
      {"not a league file", Problem::Malformed,
       [](LeagueTest&, const Board&, const Board&) { return std::string("PK\x03\x04 a zip file, not ours"); }},
      {"a player count larger than the file", Problem::Malformed,
       [](LeagueTest& t, const Board& a, const Board&) {
         Snapshot s = t.SnapshotFrom(a, 5, {});
         s.header.minor = 0;  // the count last, with no game settings behind it
         std::string part = EncodeSnapshot(s);
         part[part.size() - 2] = '\xFF';
         part[part.size() - 1] = '\xFF';
         return Signed(part, a.key);
       }},
      {"a name with an escape sequence", Problem::Unprintable,
       [](LeagueTest& t, const Board& a, const Board&) {
         return Signed(EncodeSnapshot(t.SnapshotFrom(a, 5, {{"\x1b[2J\x1b[31mEvil", 1e9}})), a.key);
       }},
      {"a name with a bell", Problem::Unprintable,
       [](LeagueTest& t, const Board& a, const Board&) {
         return Signed(EncodeSnapshot(t.SnapshotFrom(a, 5, {{"Ring\x07", 1}})), a.key);
       }},
      {"a forged score of 9.9e37", Problem::Implausible,
       [](LeagueTest& t, const Board& a, const Board&) {
         return Signed(EncodeSnapshot(t.SnapshotFrom(a, 5, {{"Ann", 100}, {"Mallory", 9.9e37}})), a.key);
       }},
      {"a score just past the largest amount", Problem::Implausible,
       [](LeagueTest& t, const Board& a, const Board&) {
         return Signed(EncodeSnapshot(t.SnapshotFrom(a, 5, {{"Ann", -2e18}})), a.key);
       }},
      {"a score today past the largest amount", Problem::Implausible,
       [](LeagueTest& t, const Board& a, const Board&) {
         Snapshot s = t.SnapshotFrom(a, 5, {{"Ann", 100}});
         s.players[0].today = R(5e18);
         return Signed(EncodeSnapshot(s), a.key);
       }},
      {"a player with no name", Problem::Implausible,
       [](LeagueTest& t, const Board& a, const Board&) {
         return Signed(EncodeSnapshot(t.SnapshotFrom(a, 5, {{"", 100}})), a.key);
       }},
      {"standings from a member", Problem::NotFromHub,
       [](LeagueTest& t, const Board& a, const Board&) {
         Standings s;
         s.header = t.SnapshotFrom(a, 5, {}).header;
         return Signed(EncodeStandings(s), a.key);
       }},
  };
  int n = 0;
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "BAD" + std::to_string(10000 + n++) + ".LGS";
    WriteAll(hub.dir / "in" / name, c.make(*this, one, two));
    logged.clear();
    const RunReport report = Run(hub);
    ASSERT_EQ(report.quarantined.size(), 1u);
    EXPECT_TRUE(report.taken.empty());
    EXPECT_FALSE(fs::exists(hub.dir / "in" / name));
    const fs::path kept = hub.dir / "league" / "quarantine" / name;
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(ReadAll(kept.string() + ".why").rfind(std::string(ProblemText(c.reason)), 0), 0u)
        << ReadAll(kept.string() + ".why");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(name), std::string::npos);
    EXPECT_NE(logged[0].find(std::string(ProblemText(c.reason))), std::string::npos);
    for (const std::string& row : Table(StandingsOf(hub))) EXPECT_EQ(row.find("[ONE]"), std::string::npos);
  }
}

TEST_F(LeagueTest, AForgedScoreBeyondReachIsRefusedNotRanked) {
  SetPlayers(hub, {{"Hal", 900}});
  SetPlayers(two, {{"Cy", 2500}});
  WriteAll(hub.dir / "in" / "FORGED01.LGS",
           Signed(EncodeSnapshot(SnapshotFrom(one, 5, {{"Ann", 100}, {"Mallory", 9.9e37}})), one.key));
  Run(two);
  Poll(two);
  const RunReport report = Run(hub);
  ASSERT_EQ(report.quarantined.size(), 1u);
  const std::string why = ReadAll(hub.dir / "league" / "quarantine" / "FORGED01.LGS.why");
  EXPECT_EQ(why.rfind(std::string(ProblemText(Problem::Implausible)) +
                          ": player \"Mallory\" claims a total score of 98,999,999,999,9",
                      0),
            0u)
      << why;
  EXPECT_NE(why.find("beyond any amount the game can reach (1,000,000,000,000,000,000 either way)"), std::string::npos)
      << why;
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Cy [TWO] 2500", "Hal [HUB] 900"}));
}

TEST_F(LeagueTest, ABoardLeavesADamagedPlayerOutOfItsSnapshot) {
  SetPlayers(hub, {{"Hal", 900}});
  SetPlayers(one, {{"Ann", 5000}, {"Bob", 1e19}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  EXPECT_TRUE(Quarantined(hub).empty());
  EXPECT_EQ(Table(StandingsOf(one)), (std::vector<std::string>{"Ann [ONE] 5000", "Cy [TWO] 2500", "Hal [HUB] 900"}));
}

TEST_F(LeagueTest, TheQuarantineKeepsItsNewestFilesWithinItsBound) {
  const std::size_t extra = 3;
  for (std::size_t n = 0; n < kQuarantineFiles + extra; ++n) {
    WriteAll(hub.dir / "in" / ("BAD" + std::to_string(10000 + n) + ".LGS"), "not a league file");
  }
  logged.clear();
  EXPECT_EQ(Run(hub).quarantined.size(), kQuarantineFiles + extra);
  const std::vector<std::string> kept = Quarantined(hub);
  ASSERT_EQ(kept.size(), 2 * kQuarantineFiles);
  EXPECT_EQ(kept.front(), "BAD" + std::to_string(10000 + extra) + ".LGS");
  std::vector<std::string> removed;
  for (const std::string& line : logged) {
    if (line.find("from the quarantine") != std::string::npos) removed.push_back(line.substr(0, line.find(" from")));
  }
  EXPECT_EQ(removed, (std::vector<std::string>{"League: removed BAD10000.LGS", "League: removed BAD10001.LGS",
                                                "League: removed BAD10002.LGS"}));
}

TEST_F(LeagueTest, AQuarantinedFileWithALongNameKeepsItsReason) {
  const std::string name = std::string(251, 'L') + ".LGS";  // 255 bytes, the most a name may have
  WriteAll(hub.dir / "in" / name, "not a league file");
  WriteAll(hub.dir / "in" / (std::string(250, 'L') + "2.LGS"), "not one either");
  ASSERT_EQ(Run(hub).quarantined.size(), 2u);
  LeagueStatus status;
  In(hub, [&] {
    std::string error;
    ASSERT_TRUE(ReadLeagueStatus(hub.config, clock, status, error)) << error;
  });
  ASSERT_EQ(status.quarantined.size(), 2u);
  for (const QuarantinedFile& q : status.quarantined) {
    EXPECT_EQ(q.reason.rfind(std::string(ProblemText(Problem::Malformed)), 0), 0u) << q.name << ": " << q.reason;
  }
}

#ifndef _WIN32  // Windows has no FIFOs, and links only for the privileged
TEST_F(LeagueTest, TheStatusNamesWhatInTheInboundIsNoPlainFile) {
  const fs::path in = hub.dir / "in";
  fs::create_directory(in / "FOLDER01.LGS");
  fs::create_symlink("/etc/passwd", in / "LINK0001.LGS");
  ASSERT_EQ(::mkfifo((in / "FIFO0001.LGS").c_str(), 0600), 0);
  WriteAll(in / ".HIDDEN1.LGS", "half a file");
  Run(hub);
  LeagueStatus status;
  In(hub, [&] {
    std::string error;
    ASSERT_TRUE(ReadLeagueStatus(hub.config, clock, status, error)) << error;
  });
  std::vector<std::string> seen;
  for (const QuarantinedFile& q : status.strays) seen.push_back(q.name + ": " + q.reason.substr(0, q.reason.find(',')));
  EXPECT_EQ(seen, (std::vector<std::string>{".HIDDEN1.LGS: a hidden file", "FIFO0001.LGS: a FIFO",
                                            "FOLDER01.LGS: a folder", "LINK0001.LGS: a link"}));
}
#endif

TEST_F(LeagueTest, AMemberTakesStandingsSignedByItsHubOnly) {
  SetPlayers(one, {{"Ann", 100}});
  Round();
  Standings forged = StandingsOf(one);
  forged.header.sequence = 99;
  forged.players.at(0).player.total = R(1e12);
  struct Case {
    const char* what;
    std::string bytes;
    Problem reason;
  };
  Snapshot snapshot = SnapshotFrom(two, 9, {{"Cy", 1}});
  snapshot.header.sender = hub.config.address;
  Standings otherSender = forged;
  otherSender.header.sender = two.config.address;
  const std::vector<Case> cases = {
      {"forged standings in the hub's name", Signed(EncodeStandings(forged), two.key), Problem::WronglySigned},
      {"standings from another member", Signed(EncodeStandings(otherSender), two.key), Problem::NotFromHub},
      {"a snapshot sent to a member", Signed(EncodeSnapshot(snapshot), hub.key), Problem::NotItsOwn},
      {"the hub's standings made for another member", ReadAll(hub.dir / "league/published/1-100-3.dat"),
       Problem::OtherRecipient},
      {"standings of a newer major version", [&] {
         std::string part = EncodeStandings(forged);
         part[4] = 3;
         return Signed(part, hub.key);
       }(), Problem::NewerMajorVersion},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "FORGED" + std::to_string(n++) + ".LGT";
    WriteAll(one.dir / "in" / name, c.bytes);
    const RunReport report = Run(one);
    ASSERT_EQ(report.quarantined.size(), 1u);
    EXPECT_NE(report.quarantined[0].find(std::string(ProblemText(c.reason))), std::string::npos);
    EXPECT_EQ(Table(StandingsOf(one)).at(0), "Ann [ONE] 100");
  }
}

// A member is sent what its door shows, whatever the size of the league:
// the best players, every board's line and its own players' places.
TEST_F(LeagueTest, AMembersStandingsStaySmallHoweverManyPlayersTheLeagueHas) {
  SetPlayers(hub, {{"Hal", 900}});
  SetPlayers(one, {{"Ann", 5000}, {"Bob", 100}});
  std::vector<Player> many;
  for (int i = 0; i < 20'000; ++i) many.push_back({"Player " + std::to_string(i), 1000.0 + i});
  SetPlayers(two, many);
  Round();
  const std::uintmax_t received = fs::file_size(one.dir / kStandingsFile);
  EXPECT_LT(received, 10'000u);
  const Standings s = StandingsOf(one);
  EXPECT_EQ(s.leaguePlayers, 20'003u);
  ASSERT_EQ(s.players.size(), kTopPlayers);
  EXPECT_EQ(Table(s).front(), "Player 19999 [TWO] 20999");
  // TWO's 5,000 is placed before Ann's: the board with more points first.
  std::vector<std::string> places;
  In(one, [&] {
    for (const PlacedPlayer& p : OwnPlayersPlaced(s)) places.push_back(p.player.name + " " + std::to_string(p.place));
  });
  EXPECT_EQ(places, (std::vector<std::string>{"Ann 16001", "Bob 20003"}));
  In(hub, [&] {
    const std::vector<PlacedPlayer> own = OwnPlayersPlaced(StandingsOf(hub));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].place, 20'002u);
  });
  // Readers of major version 1 refuse these as of a newer major version.
  EXPECT_EQ(ReadAll(one.dir / kStandingsFile)[4], 2);
}

// A run with nothing new does not read the boards' snapshots: the standings
// stay as published though a stored snapshot is gone.
TEST_F(LeagueTest, AHubRunWithNothingNewMergesNothing) {
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  Round();
  fs::remove(hub.dir / "league/boards/1-100-3.202612.dat");
  const RunReport report = Run(hub);
  EXPECT_FALSE(report.merged);
  EXPECT_TRUE(report.sent.empty());
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 5000", "Cy [TWO] 2500"}));
  // The league's game settings in league.cfg are news too.
  hub.config.rules.rollsPerDay = 25;
  EXPECT_TRUE(Run(hub).merged);
  EXPECT_EQ(StandingsOf(hub).rules.rollsPerDay, 25);
  EXPECT_FALSE(Run(hub).merged);
  hub.config.rules.rollsPerDay = 0;
  // A member's news is merged (and TWO's snapshot is missed).
  SetPlayers(one, {{"Ann", 6000}});
  Run(one);
  Poll(one);
  EXPECT_TRUE(Run(hub).merged);
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 6000"}));
}

// Standings that cannot be published fail the run and say so in the
// status until a run publishes them; nothing is sent meanwhile.
TEST_F(LeagueTest, AHubThatCannotPublishSaysSo) {
  SetPlayers(one, {{"Ann", 5000}});
  Round();
  SetPlayers(one, {{"Ann", 7000}});
  Run(one);
  Poll(one);
  fs::remove(hub.dir / "league/published/1-100-3.dat");
  fs::create_directories(hub.dir / "league/published/1-100-3.dat/in-the-way");
  RunReport report;
  std::string error;
  LeagueStatus status;
  In(hub, [&] {
    EXPECT_FALSE(RunLeague(hub.config, clock, log, report, error));
    EXPECT_TRUE(ReadLeagueStatus(hub.config, clock, status, error));
  });
  EXPECT_NE(error.find("the standings could not be published: league/published/1-100-3.dat"), std::string::npos)
      << error;
  EXPECT_FALSE(report.merged);
  EXPECT_TRUE(report.sent.empty());
  EXPECT_NE(status.publishFailure.find("could not be published"), std::string::npos);
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 5000"}));

  fs::remove_all(hub.dir / "league/published/1-100-3.dat");
  EXPECT_TRUE(Run(hub).merged);
  In(hub, [&] { EXPECT_TRUE(ReadLeagueStatus(hub.config, clock, status, error)); });
  EXPECT_EQ(status.publishFailure, "");
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 7000"}));
}

TEST_F(LeagueTest, ALateJoinerGetsTheWholeStandingsOnItsFirstExchange) {
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  Round();
  Board late = MakeBoard("late", Role::Member, "LATE", "1:100/4");
  Join(late);
  SetPlayers(late, {{"Dee", 10}});
  Run(late);
  Poll(late);
  Run(hub);
  Poll(late);
  Run(late);
  EXPECT_EQ(Table(StandingsOf(late)), (std::vector<std::string>{"Ann [ONE] 5000", "Cy [TWO] 2500", "Dee [LATE] 10"}));
}

TEST_F(LeagueTest, BoardsADayApartAgreeOnTheMonthsChampion) {
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  clock = Moment{1'798'700'000, CalendarDate{2026, 12, 31}};
  Round();
  // The hub's clock is in January; TWO's is still on the last of December,
  // and its players play on.
  clock = Moment{1'798'786'400, CalendarDate{2027, 1, 1}};
  Run(hub);
  clock.today = CalendarDate{2026, 12, 31};
  SetPlayers(two, {{"Cy", 9000}});
  Run(two);
  Poll(two);
  clock = Moment{1'798'872'800, CalendarDate{2027, 1, 2}};
  Run(hub);  // the grace day is over: December closes
  ExpectDecembersChampionOnEveryBoard(9000);
}

TEST_F(LeagueTest, APlayAfterAMembersLastRunOfTheMonthCountsThoughItComesADayLate) {
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  clock = Moment{1'798'700'000, CalendarDate{2026, 12, 31}};
  Round();
  // Cy plays on after TWO's last run of December; TWO's first call of
  // January rolls its month over, the players going into the backup.
  SetPlayers(two, {{"Cy", 9000}});
  fs::create_directories(two.dir / "data/backup/rollover-2026-12");
  fs::rename(two.dir / "data/FltMRLIN.Dat", two.dir / "data/backup/rollover-2026-12/FltMRLIN.Dat");
  SetPlayers(two, {});
  // The hub closes December on the 2nd; TWO's clock is a day behind.
  clock = Moment{1'798'872'800, CalendarDate{2027, 1, 2}};
  Run(hub);
  ASSERT_EQ(StandingsOf(hub).hallOfFame.at(0).name, "Ann");
  clock.seconds += 5;
  clock.today = CalendarDate{2027, 1, 1};
  EXPECT_EQ(Run(two).sent.size(), 2u);  // December's final players, and January's
  EXPECT_EQ(Poll(two).up, 2);
  clock.today = CalendarDate{2027, 1, 2};
  Run(hub);
  ExpectDecembersChampionOnEveryBoard(9000);
  const std::string corrected = "the champion of 12/2026 is now Cy of TWO in place of Ann of ONE";
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                          [&](const std::string& line) { return line.find(corrected) != std::string::npos; }));
  LeagueStatus status;
  In(hub, [&] {
    std::string error;
    ASSERT_TRUE(ReadLeagueStatus(hub.config, clock, status, error)) << error;
  });
  ASSERT_EQ(status.notes.size(), 1u);
  EXPECT_NE(status.notes[0].find(corrected), std::string::npos);

  // Past the grace a snapshot of December changes nothing.
  clock.seconds += (kLateSnapshotDays + 1) * 24 * 3600;
  clock.today = CalendarDate{2027, 1, 10};
  Snapshot late = SnapshotFrom(one, 100, {{"Ann", 99999}});
  late.header.month = Month{2026, 12};
  WriteAll(hub.dir / "in" / "LATEDEC1.LGS", Signed(EncodeSnapshot(late), one.key));
  const RunReport afterGrace = Run(hub);
  EXPECT_TRUE(std::any_of(afterGrace.unchanged.begin(), afterGrace.unchanged.end(),
                          [](const std::string& line) { return line.starts_with("LATEDEC1.LGS: a snapshot of 12/2026"); }));
  EXPECT_EQ(StandingsOf(hub).hallOfFame.at(0).name, "Cy");
}

TEST_F(LeagueTest, AMemberRestoredFromABackupHealsInOneExchange) {
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  const std::string backup = ReadAll(one.dir / kStateFile);
  for (int i = 1; i <= 5; ++i) {
    clock.seconds += 3600;
    SetPlayers(one, {{"Ann", 5000.0 + i}});
    Round();
  }
  WriteAll(one.dir / kStateFile, backup);
  SetPlayers(one, {{"Ann", 7777}});
  clock.seconds += 3600;
  const auto moved = Exchange();
  EXPECT_LE(moved.at("ONE").up, 2);
  EXPECT_LE(moved.at("ONE").down, 2);
  const std::vector<std::string> expected = {"Ann [ONE] 7777", "Cy [TWO] 2500"};
  EXPECT_EQ(Table(StandingsOf(hub)), expected);
  EXPECT_EQ(Table(StandingsOf(one)), expected);
  // And quiet afterwards: a run started by every arriving file answers
  // nothing with a file of its own.
  int files = 0;
  for (int i = 0; i < 20; ++i) {
    Run(one);
    files += Poll(one).up;
    Run(hub);
    files += Poll(one).down;
  }
  EXPECT_LE(files, 2);
}

TEST_F(LeagueTest, AHubRestoredFromABackupHealsInOneExchange) {
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  const fs::path saved = root.path() / "hub-backup";
  fs::copy(hub.dir / "league", saved, fs::copy_options::recursive);
  for (int i = 1; i <= 5; ++i) {
    clock.seconds += 3600;
    SetPlayers(one, {{"Ann", 5000.0 + i}});
    SetPlayers(two, {{"Cy", 2500.0 + i}});
    Round();
  }
  fs::remove_all(hub.dir / "league");
  fs::copy(saved, hub.dir / "league", fs::copy_options::recursive);
  SetPlayers(two, {{"Cy", 8000}});
  clock.seconds += 3600;
  const auto moved = Exchange();
  for (const char* tag : {"ONE", "TWO"}) {
    EXPECT_LE(moved.at(tag).up, 2) << tag;
    EXPECT_LE(moved.at(tag).down, 2) << tag;
  }
  const std::vector<std::string> expected = {"Cy [TWO] 8000", "Ann [ONE] 5005"};
  EXPECT_EQ(Table(StandingsOf(hub)), expected);
  EXPECT_EQ(Table(StandingsOf(one)), expected);
  EXPECT_EQ(Table(StandingsOf(two)), expected);
}

TEST_F(LeagueTest, AResetStartsANewEpochAndSetsTheOldFilesAside) {
  SetPlayers(one, {{"Ann", 5000}});
  Round();
  In(hub, [&] {
    std::uint32_t epoch = 0;
    std::string error;
    ASSERT_TRUE(ResetLeague(hub.config, log, epoch, error)) << error;
    EXPECT_EQ(epoch, 2u);
  });
  const std::string oldFile = Signed(EncodeSnapshot(SnapshotFrom(one, 50, {{"Ann", 7}})), one.key);
  WriteAll(hub.dir / "in" / "OLDEPOCH.LGS", oldFile);
  RunReport report = Run(hub);
  ASSERT_EQ(report.quarantined.size(), 1u);
  EXPECT_NE(report.quarantined[0].find("older epoch"), std::string::npos);
  EXPECT_TRUE(Table(StandingsOf(hub)).empty());
  Poll(one);
  Run(one);  // takes epoch 2, sends its data again under it
  Poll(one);
  Run(hub);
  EXPECT_EQ(StandingsOf(hub).header.epoch, 2u);
  EXPECT_EQ(Table(StandingsOf(hub)).at(0), "Ann [ONE] 5000");
}

TEST_F(LeagueTest, ASecretKeyOthersMayReadIsRefused) {
  In(one, [&] {
    ::chmod(kSecretKeyFile, 0640);
    SecretKey key;
    std::string error;
    EXPECT_FALSE(LoadSecretKey(key, error));
    EXPECT_NE(error.find("others"), std::string::npos) << error;
    RunReport report;
    EXPECT_FALSE(RunLeague(one.config, clock, log, report, error));
    EXPECT_TRUE(report.sent.empty());
    std::string again;
    EXPECT_FALSE(MakeBoardKeys(again));  // and an existing key is never replaced
  });
}

// An inbound that cannot be read stops the run with its reason, rather
// than passing for one where nothing arrived.
TEST_F(LeagueTest, AnInboundThatCannotBeListedStopsTheRunSayingSo) {
  struct Case {
    const char* inbound;
    bool makeAsFile;
    const char* said;
  };
  const Case cases[] = {
      {"in.txt", true, "in.txt: the inbound folder cannot be listed ("},
      {"nowhere", false, "nowhere: the inbound folder does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inbound);
    if (c.makeAsFile) WriteAll(one.dir / c.inbound, "not a folder");
    one.config.inbound = c.inbound;
    In(one, [&] {
      RunReport report;
      std::string error;
      EXPECT_FALSE(RunLeague(one.config, clock, log, report, error));
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
      EXPECT_TRUE(report.sent.empty());
    });
  }
}

TEST_F(LeagueTest, FileNamesAreEightThreeAndNeverCollide) {
  std::map<std::string, int> seen;
  for (const Board* b : {&hub, &one, &two}) {
    for (std::uint32_t epoch = 1; epoch <= 3; ++epoch) {
      for (std::uint32_t sequence = 1; sequence <= 300; ++sequence) {
        // One board in two leagues sends each of them files of the same
        // numbers, which may meet in one inbound.
        for (const auto& [league, kind] : {std::pair{"L1", FileKind::Snapshot}, std::pair{"L1", FileKind::Standings},
                                           std::pair{"L1", FileKind::Notice}, std::pair{"L2", FileKind::Snapshot}}) {
          Header h;
          h.league = league;
          h.sender = b->config.address;
          h.epoch = epoch;
          h.sequence = sequence;
          h.kind = kind;
          const std::string name = LeagueFileName(h);
          ASSERT_EQ(name.size(), 12u);
          ASSERT_EQ(name[8], '.');
          for (std::size_t i = 0; i < 8; ++i) ASSERT_TRUE(std::isupper(name[i]) || std::isdigit(name[i])) << name;
          ++seen[name];
        }
      }
    }
  }
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

// ---- the coordinator's tools ---------------------------------------------

bool AnyLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST_F(LeagueTest, ASuspendedMembersFilesAreRefusedAndItsSysopIsToldWhy) {
  SetPlayers(hub, {{"Hal", 900}});
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  OnHub([&](std::string& e) { return ChangeMember(hub.config, one.config.address, MemberChange::Suspend, log, e); });
  SetPlayers(one, {{"Ann", 7000}});
  Run(one);
  Poll(one);
  const RunReport refused = Run(hub);
  ASSERT_EQ(refused.quarantined.size(), 1u);
  EXPECT_NE(refused.quarantined[0].find(std::string(ProblemText(Problem::Suspended))), std::string::npos);
  // Its players are left out at once, not only its new snapshot.
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Cy [TWO] 2500", "Hal [HUB] 900"}));
  EXPECT_EQ(StatusOf(hub).suspended, (std::vector<std::string>{"ONE"}));
  // The hub's notice tells ONE's sysop, in its run and its status.
  Poll(one);
  const RunReport told = Run(one);
  ASSERT_EQ(told.refusedByHub.size(), 1u);
  EXPECT_NE(told.refusedByHub[0].find("suspended by the league's coordinator"), std::string::npos)
      << told.refusedByHub[0];
  EXPECT_TRUE(AnyLine(logged, "League: the hub refused "));
  const LeagueStatus status = StatusOf(one);
  EXPECT_GT(status.noticeTime, 0);
  EXPECT_EQ(status.notices, told.refusedByHub);
  EXPECT_TRUE(Run(one).refusedByHub.empty());  // a notice is taken once
  // A board of the previous version reads no notices: it is sent none.
  Snapshot old = SnapshotFrom(one, 50, {{"Ann", 7000}});
  old.header.minor = 0;
  WriteAll(hub.dir / "in" / "OLDVERS1.LGS", Signed(EncodeSnapshot(old), one.key));
  EXPECT_EQ(Run(hub).quarantined.size(), 1u);
  for (const auto& entry : fs::directory_iterator(hub.dir / "out" / "ONE")) {
    EXPECT_NE(entry.path().extension(), kNoticeExtension) << entry.path();
  }

  OnHub([&](std::string& e) { return ChangeMember(hub.config, one.config.address, MemberChange::Resume, log, e); });
  clock.seconds += 60;
  SetPlayers(one, {{"Ann", 8000}});
  Round();
  EXPECT_EQ(Table(StandingsOf(two)), (std::vector<std::string>{"Ann [ONE] 8000", "Cy [TWO] 2500", "Hal [HUB] 900"}));
}

TEST_F(LeagueTest, ARemovedMemberLeavesTheStandingsAndItsFilesAreRefused) {
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  Round();
  hub.config.members.erase(hub.config.members.begin());  // its line out of league.cfg
  OnHub([&](std::string& e) { return ChangeMember(hub.config, one.config.address, MemberChange::Remove, log, e); });
  EXPECT_TRUE(Run(hub).merged);
  const Standings s = StandingsOf(hub);
  EXPECT_EQ(Table(s), (std::vector<std::string>{"Cy [TWO] 2500"}));
  for (const BoardLine& b : s.boards) EXPECT_NE(b.tag, "ONE");
  for (const auto& entry : fs::directory_iterator(hub.dir / kBoardsFolder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("1-100-2.")) << entry.path();
  }
  SetPlayers(one, {{"Ann", 6000}});
  clock.seconds += 60;
  Run(one);
  Poll(one);
  const RunReport after = Run(hub);
  ASSERT_EQ(after.quarantined.size(), 1u);
  EXPECT_NE(after.quarantined[0].find(std::string(ProblemText(Problem::UnknownBoard))), std::string::npos);
}

TEST_F(LeagueTest, ADisqualifiedPlayerIsLeftOutOfTheStandingsAndTheChampion) {
  SetPlayers(one, {{"Ann", 5000}, {"Bob", 100}});
  SetPlayers(two, {{"Cy", 2500}});
  clock = Moment{1'798'700'000, CalendarDate{2026, 12, 31}};
  Round();
  // By board and name, letter case aside.
  OnHub([&](std::string& e) {
    bool shown = false;
    const bool done = DisqualifyPlayer(hub.config, one.config.address, "ann", false, log, shown, e);
    EXPECT_TRUE(shown);
    return done;
  });
  Round();
  const Standings s = StandingsOf(one);
  EXPECT_EQ(Table(s), (std::vector<std::string>{"Cy [TWO] 2500", "Bob [ONE] 100"}));
  for (const BoardLine& b : s.boards) {
    if (b.tag == "ONE") {
      EXPECT_EQ(b.points.ToDouble(), 100);
    }
  }
  // ONE finds what it sent held, and so sends nothing more.
  Round();
  EXPECT_TRUE(Run(one).sent.empty());
  // December closes: the champion is Cy, not Ann.
  clock = Moment{1'798'872'800, CalendarDate{2027, 1, 2}};
  Run(hub);
  ASSERT_EQ(StandingsOf(hub).hallOfFame.size(), 1u);
  EXPECT_EQ(StandingsOf(hub).hallOfFame[0].name, "Cy");

  SetPlayers(one, {{"Ann", 300}});
  OnHub([&](std::string& e) {
    bool shown = false;
    return DisqualifyPlayer(hub.config, one.config.address, "Ann", true, log, shown, e);
  });
  Round();
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Cy [TWO] 2500", "Ann [ONE] 300"}));
  // Twice the same is refused with a reason.
  In(hub, [&] {
    std::string error;
    bool shown = false;
    EXPECT_FALSE(DisqualifyPlayer(hub.config, one.config.address, "Ann", true, log, shown, error));
    EXPECT_NE(error.find("is not disqualified"), std::string::npos) << error;
  });
}

TEST_F(LeagueTest, TheCoordinatorCorrectsTheHallOfFameAndEveryBoardGetsIt) {
  SetPlayers(one, {{"Ann", 9.9e15}});
  clock = Moment{1'798'700'000, CalendarDate{2026, 12, 31}};
  Round();
  clock = Moment{1'798'872'800, CalendarDate{2027, 1, 2}};
  Run(hub);
  ASSERT_EQ(StandingsOf(hub).hallOfFame.at(0).name, "Ann");
  std::string note;
  OnHub([&](std::string& e) {
    return CorrectHallOfFame(hub.config, Month{2026, 12}, Champion{Month{2026, 12}, "Cy", "TWO", R(2500)}, log, note, e);
  });
  EXPECT_EQ(note, "the champion of 12/2026 is now Cy of TWO in place of Ann of ONE, by the coordinator");
  EXPECT_TRUE(AnyLine(logged, note));
  OnHub([&](std::string& e) {
    return CorrectHallOfFame(hub.config, Month{2026, 11}, Champion{Month{2026, 11}, "Bob", "ONE", R(10)}, log, note, e);
  });
  Round();
  const Standings s = StandingsOf(two);
  ASSERT_EQ(s.hallOfFame.size(), 2u);
  EXPECT_EQ(s.hallOfFame[0].name, "Bob");  // oldest month first
  EXPECT_EQ(s.hallOfFame[1].name, "Cy");
  EXPECT_EQ(s.hallOfFame[1].score.ToDouble(), 2500);
  OnHub([&](std::string& e) { return CorrectHallOfFame(hub.config, Month{2026, 11}, std::nullopt, log, note, e); });
  EXPECT_EQ(note, "the champion of 11/2026, Bob of ONE, was cleared, by the coordinator");
  Run(hub);
  EXPECT_EQ(StandingsOf(hub).hallOfFame.size(), 1u);
  EXPECT_EQ(StatusOf(hub).notes.back(), note);
}

TEST_F(LeagueTest, APurgeEmptiesTheQuarantine) {
  for (int n = 0; n < 3; ++n) WriteAll(hub.dir / "in" / ("JUNK000" + std::to_string(n) + ".LGS"), "junk");
  Run(hub);
  ASSERT_EQ(Quarantined(hub).size(), 6u);  // each with its .why
  std::size_t removed = 0;
  OnHub([&](std::string& e) { return PurgeQuarantine(hub.config, log, removed, e); });
  EXPECT_EQ(removed, 3u);
  EXPECT_TRUE(Quarantined(hub).empty());
  EXPECT_TRUE(AnyLine(logged, "the quarantine was emptied: 3 files"));
}

TEST_F(LeagueTest, ASnapshotPlayedUnderOtherSettingsIsRefusedAndItsSysopIsToldWhy) {
  hub.config.rules.rollsPerDay = 50;
  hub.config.rules.jackpotLimit = R(1e6);
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(two, {{"Cy", 2500}});
  In(one, [this] {
    GameSettings settings = NewGameSettings();
    settings.RollsPerDay = 500;
    EXPECT_EQ(StoreSettingsLastingly(store, settings), 0);
  });
  Round();
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Cy [TWO] 2500"}));
  const std::vector<std::string> q = Quarantined(hub);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(ReadAll(hub.dir / "league" / "quarantine" / q[1]),
            std::string(ProblemText(Problem::OtherRules)) + ": the board plays 500 rolls a day, the league 50\n");
  // ONE's sysop sees why, and its status says the settings differ before
  // anything is sent.
  EXPECT_TRUE(AnyLine(StatusOf(one).notices, "the board plays 500 rolls a day, the league 50"));
  EXPECT_EQ(StatusOf(one).leagueRules.rollsPerDay, 50);
  EXPECT_EQ(StatusOf(one).ownRulesDiffer, "the board plays 500 rolls a day, the league 50");
  EXPECT_TRUE(StatusOf(two).ownRulesDiffer.empty());
  // Told, ONE sends the same again only with its daily word, not at every
  // run; once its sysop mends the setting it sends at once.
  EXPECT_TRUE(fs::is_empty(one.dir / "out"));
  EXPECT_TRUE(Run(one).sent.empty());
  clock.seconds += kHeartbeatSeconds;
  EXPECT_EQ(Run(one).sent.size(), 1u);
  fs::create_directories(root.path() / "lost");
  MoveAll(one.dir / "out", root.path() / "lost");  // lost on its way
  In(one, [this] {
    GameSettings settings = NewGameSettings();
    settings.RollsPerDay = 50;
    EXPECT_EQ(StoreSettingsLastingly(store, settings), 0);
  });
  clock.seconds += 60;
  EXPECT_EQ(Run(one).sent.size(), 1u);
  Poll(one);
  Run(hub);
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 5000", "Cy [TWO] 2500"}));

  // A jackpot past the league's limit is refused as well.
  In(two, [this] {
    GameSettings settings = NewGameSettings();
    settings.JackpotAmount = SixByteReal::FromDouble(5e9);
    EXPECT_EQ(StoreSettingsLastingly(store, settings), 0);
  });
  SetPlayers(two, {{"Cy", 2600}});
  clock.seconds += 60;
  Round();
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 5000", "Cy [TWO] 2500"}));
  EXPECT_TRUE(AnyLine(StatusOf(two).notices, "the board's jackpot holds 5,000,000,000, the league's limit is 1,000,000"));

  // The hub's own board keeps the league's settings too: its players under
  // others are left out, once logged, until its sysop mends them.
  SetPlayers(hub, {{"Hal", 900}});
  In(hub, [this] {
    GameSettings settings = NewGameSettings();
    settings.RollsPerDay = 75;
    EXPECT_EQ(StoreSettingsLastingly(store, settings), 0);
  });
  logged.clear();
  Run(hub);
  Run(hub);
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& l) {
                            return l == "League: this hub's own snapshot is left out, played under other game settings "
                                        "than the league's: the board plays 75 rolls a day, the league 50";
                          }),
            1);
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 5000", "Cy [TWO] 2500"}));
  EXPECT_EQ(StatusOf(hub).ownRulesDiffer, "the board plays 75 rolls a day, the league 50");
  In(hub, [this] { EXPECT_EQ(StoreSettingsLastingly(store, NewGameSettings()), 0); });
  Run(hub);
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 5000", "Cy [TWO] 2500", "Hal [HUB] 900"}));

  // A board of the previous version states no settings: taken unchecked.
  Snapshot old = SnapshotFrom(one, 90, {{"Ann", 4000}});
  old.header.minor = 0;
  WriteAll(hub.dir / "in" / "OLDVERS1.LGS", Signed(EncodeSnapshot(old), one.key));
  EXPECT_EQ(Run(hub).taken.size(), 1u);
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 4000", "Cy [TWO] 2500", "Hal [HUB] 900"}));
  // The hub's status shows each board's settings as its snapshot held
  // states them.
  std::map<std::string, std::string> settings;
  for (const BoardStatus& b : StatusOf(hub).boards) {
    settings[b.line.tag] = b.hasRules ? std::to_string(b.rules.rollsPerDay) + " " + PointsText(b.rules.jackpot) : "-";
  }
  EXPECT_EQ(settings, (std::map<std::string, std::string>{{"HUB", "50 10,000"}, {"ONE", "-"}, {"TWO", "50 10,000"}}));
}

// Two leagues whose boards share one mailer and so one inbound: the hub
// of L1 and of TESTLG is one system, 1:100/1, and so is their member
// 1:100/2.
TEST_F(LeagueTest, TwoLeaguesOnOneMailerEachTakeTheirOwnFiles) {
  Board hubB = MakeBoard("hubb", Role::Hub, "HUBB", "1:100/1");
  Board oneB = MakeBoard("oneb", Role::Member, "ONEB", "1:100/2");
  for (Board* b : {&hubB, &oneB}) b->config.league = "SECOND";
  hubB.config.members.push_back({oneB.config.address, oneB.config.tag, oneB.pub});
  oneB.config.hubKey = hubB.pub;
  const fs::path shared = root.path() / "mailer-in";
  fs::create_directories(shared);
  hub.config.inbound = hubB.config.inbound = shared.string();
  SetPlayers(one, {{"Ann", 5000}});
  SetPlayers(oneB, {{"Zed", 777}});
  Run(one);
  Run(oneB);
  ASSERT_EQ(MoveAll(one.dir / "out", shared), 1);
  ASSERT_EQ(MoveAll(oneB.dir / "out", shared), 1);  // a name of its own: nothing written over

  const RunReport first = Run(hub);
  EXPECT_TRUE(first.quarantined.empty());
  ASSERT_EQ(first.otherLeague.size(), 1u);
  EXPECT_NE(first.otherLeague[0].find("league SECOND"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);  // SECOND's, untouched
  ASSERT_EQ(StatusOf(hub).otherLeague.size(), 1u);
  const RunReport second = Run(hubB);
  EXPECT_TRUE(second.quarantined.empty());
  EXPECT_EQ(second.taken.size(), 1u);
  EXPECT_TRUE(fs::is_empty(shared));
  EXPECT_EQ(Table(StandingsOf(hub)), (std::vector<std::string>{"Ann [ONE] 5000"}));
  EXPECT_EQ(Table(StandingsOf(hubB)), (std::vector<std::string>{"Zed [ONEB] 777"}));
  EXPECT_TRUE(Quarantined(hub).empty());
  EXPECT_TRUE(Quarantined(hubB).empty());

  // A file of a league no run here takes is set aside after a week.
  Snapshot stray = SnapshotFrom(one, 5, {{"Ann", 1}});
  stray.header.league = "OTHER";
  WriteAll(shared / "STRAY001.LGS", Signed(EncodeSnapshot(stray), one.key));
  EXPECT_EQ(Run(hub).otherLeague.size(), 1u);
  clock.seconds += kOtherLeagueSeconds - 60;
  EXPECT_EQ(Run(hub).otherLeague.size(), 1u);
  clock.seconds += 60;
  const RunReport late = Run(hub);
  ASSERT_EQ(late.quarantined.size(), 1u);
  EXPECT_NE(late.quarantined[0].find(std::string(ProblemText(Problem::OtherLeague)) + ": league \"OTHER\", left"),
            std::string::npos)
      << late.quarantined[0];
}

TEST(LeagueFile, ANoticeAndTheGameSettingsReadBack) {
  Notice n;
  n.header = Header{FileKind::Notice, kMajorVersion, kMinorVersion, "L1", "1:2/3", 1, 4, Month{2027, 1}, 99, "1.0"};
  n.lines = {"AAAAAAAA.LGS: wrongly signed", std::string(300, 'x')};
  LeagueFile file;
  std::string detail;
  const std::string notice = EncodeNotice(n) + std::string(kSignatureBytes, 's');
  ASSERT_EQ(ReadLeagueFile(notice, file, detail), Problem::None) << detail;
  ASSERT_EQ(file.notice.lines.size(), 2u);
  EXPECT_EQ(file.notice.lines[0], n.lines[0]);
  EXPECT_EQ(file.notice.lines[1], std::string(kNoticeLineCapacity, 'x'));

  Snapshot s;
  s.header = Header{FileKind::Snapshot, kMajorVersion, kMinorVersion, "L1", "1:2/3", 1, 4, Month{2027, 1}, 99, "1.0"};
  s.players.push_back({"Ann", R(5), R(1), 2, "01/01/27"});
  s.rules = GameRules{500, R(123456), R(10000)};
  const std::string withRules = EncodeSnapshot(s);
  ASSERT_EQ(ReadLeagueFile(withRules + std::string(kSignatureBytes, 's'), file, detail), Problem::None) << detail;
  EXPECT_TRUE(file.snapshot.hasRules);
  EXPECT_EQ(file.snapshot.rules.rollsPerDay, 500);
  EXPECT_EQ(file.snapshot.rules.jackpot.ToDouble(), 123456);
  // The settings come behind all that the previous version reads, which
  // leaves what a newer minor version adds unread.
  s.header.minor = 0;
  const std::string previous = EncodeSnapshot(s);
  EXPECT_EQ(withRules.substr(12, previous.size() - 12), previous.substr(12));
  ASSERT_EQ(ReadLeagueFile(previous + std::string(kSignatureBytes, 's'), file, detail), Problem::None) << detail;
  EXPECT_FALSE(file.snapshot.hasRules);

  Standings st;
  st.header = s.header;
  st.header.minor = kMinorVersion;
  st.rules = LeagueRules{50, R(1e6)};
  ASSERT_EQ(ReadLeagueFile(EncodeStandings(st) + std::string(kSignatureBytes, 's'), file, detail), Problem::None);
  EXPECT_EQ(file.standings.rules.rollsPerDay, 50);
  EXPECT_EQ(file.standings.rules.jackpotLimit.ToDouble(), 1e6);
}

TEST(LeagueFile, EverythingWrittenReadsBack) {
  Standings s;
  s.header.league = "L1";
  s.header.sender = "1:2/3";
  s.header.epoch = 7;
  s.header.sequence = 9;
  s.header.month = Month{2027, 2};
  s.header.time = -5;
  s.header.version = "1.0";
  s.recipient = "1:2/3";
  s.boards.push_back({"1:2/3", "HUB", "1.0", 4, 123456789012, Month{2027, 2}, 1, R(12), std::string(16, 'd')});
  s.players.push_back({0, {"\x80\x9A name", R(1e15), R(-3), -1, "Never"}});
  s.leaguePlayers = 5'000'000;
  s.ownPlaces = {1, 2, 0, 300, 4'999'999, 5'000'000};
  s.hallOfFame.push_back({Month{2027, 1}, "Ann", "HUB", R(77)});
  // As this hub makes them, and as a hub before major version 2 did.
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "major version 1" : "major version 2");
    if (whole) s.ownPlaces.clear();
    if (whole) s.recipient.clear();
    if (whole) s.leaguePlayers = 1;
    const std::string part = whole ? EncodeWholeStandings(s) : EncodeStandings(s);
    const std::string bytes = part + std::string(kSignatureBytes, 's');
    LeagueFile file;
    std::string detail;
    ASSERT_EQ(ReadLeagueFile(bytes, file, detail), Problem::None) << detail;
    EXPECT_EQ(file.signedPart, part);
    EXPECT_EQ(file.standings.header.major, whole ? 1 : 2);
    EXPECT_EQ(file.standings.header.epoch, 7u);
    EXPECT_EQ(file.standings.header.time, -5);
    EXPECT_EQ(file.standings.recipient, s.recipient);
    EXPECT_EQ(file.standings.boards.at(0).heard, 123456789012);
    EXPECT_EQ(file.standings.players.at(0).player.name, "\x80\x9A name");
    EXPECT_EQ(file.standings.players.at(0).player.turns, -1);
    EXPECT_EQ(file.standings.leaguePlayers, s.leaguePlayers);
    EXPECT_EQ(file.standings.ownPlaces, s.ownPlaces);
    EXPECT_EQ(file.standings.hallOfFame.at(0).month, (Month{2027, 1}));
    EXPECT_EQ(whole ? EncodeWholeStandings(file.standings) : EncodeStandings(file.standings), part);
  }
}

TEST(LeagueFile, APlayerTakesAtMostSixtyFourBytes) {
  Snapshot s;
  s.header.league = "L1";
  s.header.sender = "1:2/3";
  s.header.month = Month{2027, 2};
  const std::size_t empty = EncodeSnapshot(s).size();
  for (int i = 0; i < 1000; ++i) s.players.push_back({std::string(30, 'N'), R(-1e30), R(1e30), 32767, "12/31/27"});
  EXPECT_LE(EncodeSnapshot(s).size() - empty, 1000u * 64);
}

struct ConfigCase {
  const char* text;
  const char* error;  // empty: good
};

TEST(LeagueConfigFile, EveryErrorNamesItsLine) {
  const std::string member = "league L1\nrole member\ntag ONE\naddress 1:2/3\nhub 1:2/1\noutbound out\ninbound in\n";
  const std::string key(64, 'a');
  const std::vector<ConfigCase> cases = {
      {"", "no \"league\" line"},
      {"# only a comment\n\n", "no \"league\" line"},
      {"league L1\nrole boss\n", "line 2: \"boss\" is not hub or member"},
      {"league L1 L2\n", "line 1: \"league\" takes one value"},
      {"league L1\nleague L2\n", "line 2: \"league\" is set twice"},
      {"league L1\n  tag one\n", "line 2: \"one\" is not a board tag"},
      {"league L1\naddress 1:2\n", "line 2: \"1:2\" is not an FTN address"},
      {"league L1\noutbound out;rm\n", "line 2: \"out;rm\" is not a folder name"},
      {"league L1\ncolour red\n", "line 2: unknown setting \"colour\""},
      {"league L1\ntag A\x1b[2J\n", "line 2: a character that is not printable ASCII"},
      {"league L1\nhub-key abc\n", "line 2: \"hub-key\" takes the hub's public key"},
      {"league L1\nrole hub\nmember 1:2/5 ONE zz\n", "line 3: the member's public key is not 64 hex digits"},
      {"league L1\nrole member\ntag ONE\naddress 1:2/3\noutbound o\ninbound i\n", "no \"hub\" line"},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.text);
    LeagueConfig config;
    std::string error;
    EXPECT_FALSE(ParseLeagueConfig(c.text, config, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.rfind("league.cfg", 0), 0u) << error;
  }
  LeagueConfig config;
  std::string error;
  ASSERT_TRUE(ParseLeagueConfig(member + "hub-key " + key + "  # the hub's\n", config, error)) << error;
  EXPECT_EQ(config.role, Role::Member);
  EXPECT_TRUE(config.hubKey.has_value());
  // What init writes reads back as what it was made from.
  LeagueConfig hubConfig;
  hubConfig.league = "L1";
  hubConfig.role = Role::Hub;
  hubConfig.tag = "HUB";
  hubConfig.address = hubConfig.hub = "1:2/1";
  hubConfig.outbound = "/var/spool/out";
  hubConfig.inbound = "/var/spool/in";
  LeagueConfig read;
  ASSERT_TRUE(ParseLeagueConfig(StartingConfigText(hubConfig), read, error)) << error;
  EXPECT_EQ(read.outbound, "/var/spool/out");
  EXPECT_EQ(read.role, Role::Hub);
}

}  // namespace
}  // namespace fm::league
