// The league at scale: a member's export of a full player file (32,767
// players: read, snapshot, encode, sign) and the hub's run over 1,000
// boards of 10,000 players each (999 arrived snapshots checked and taken,
// the merge, the signed standings written and put into 999 outboxes).
// Counters give the bytes per player of a snapshot, the bytes a member
// receives and the process's peak memory.
//
//   league_bench [benchmark options]
//   league_bench --prepare DIR   leaves a hub in DIR with the 999 snapshots
//                                in its inbound, for bench/league_hub.sh
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "league/keys.h"
#include "league/league.h"
#include "platform/fake/fake_platform.h"
#include "storage/folders.h"

namespace {

namespace fs = std::filesystem;
using namespace fm::league;

constexpr int kBoards = 1000;
constexpr int kPlayersPerBoard = 10'000;

fm::FakePlatform thePlatform;
const Moment kClock{1'798'200'000, fm::CalendarDate{2026, 12, 25}};

void WritePlayers(const fs::path& file, int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> score(0, 5'000'000);
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i < count; ++i) {
    fm::PlayerRecord p = fm::NewPlayerRecordFor(static_cast<std::int16_t>(i), "Player number " + std::to_string(i));
    p.TotalScore = fm::SixByteReal::FromDouble(score(random));
    p.LastPlayed = "12/24/26";
    const auto bytes = p.Encode();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

std::string TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "fm-league-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

LeagueConfig BoardConfig(Role role, const std::string& tag, const std::string& address) {
  LeagueConfig c;
  c.league = "BENCH";
  c.role = role;
  c.tag = tag;
  c.address = address;
  c.hub = "1:1/1";
  c.outbound = "out";
  c.inbound = "in";
  return c;
}

double PeakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A hub with its own players and a snapshot from each of its members,
// signed and kept in arrivals/ to be put into its inbound.
struct League {
  fs::path dir;
  LeagueConfig hub = BoardConfig(Role::Hub, "HUB", "1:1/1");

  explicit League(const fs::path& at) : dir(at) {
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "arrivals");
    fs::current_path(dir);
    std::string error;
    if (!MakeBoardKeys(error)) std::abort();
    WritePlayers(dir / "data/FltMRLIN.Dat", kPlayersPerBoard, 1);
    for (int b = 1; b < kBoards; ++b) {
      SecretKey key;
      PublicKey pub{};
      crypto_sign_keypair(pub.data(), key.bytes.data());
      const std::string address = "1:1/" + std::to_string(b + 1);
      hub.members.push_back({address, "B" + std::to_string(b), pub});
      Snapshot s;
      s.header.league = "BENCH";
      s.header.sender = address;
      s.header.epoch = 1;
      s.header.sequence = 1;
      s.header.month = Month{kClock.today.year, kClock.today.month};
      s.header.time = kClock.seconds;
      s.header.version = "1.0";
      std::mt19937 random(static_cast<std::uint32_t>(b));
      std::uniform_int_distribution<int> score(0, 5'000'000);
      for (int i = 0; i < kPlayersPerBoard; ++i) {
        s.players.push_back({"Player " + std::to_string(i) + " of board " + std::to_string(b),
                             fm::SixByteReal::FromDouble(score(random)), fm::SixByteReal::FromDouble(100), 12,
                             "12/24/26"});
      }
      const std::string part = EncodeSnapshot(s);
      if (fm::PlaceFile((dir / "arrivals" / LeagueFileName(s.header)).string(), part + Sign(part, key), 0644) != 0) {
        std::abort();
      }
    }
  }

  void Deliver() const {
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "arrivals")) {
      fs::copy_file(e.path(), dir / "in" / e.path().filename(), fs::copy_options::overwrite_existing);
    }
  }

  void Reset() const {
    fs::remove_all(dir / "league/boards");
    fs::remove_all(dir / "out");
    fs::remove(dir / "league/state.json");
    fs::remove(dir / "league/standings.dat");
  }
};

// The bytes of the standings waiting in the first member's outbox.
std::uintmax_t MemberReceives(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "out/B1")) return e.file_size();
  return 0;
}

void BM_MemberExport(benchmark::State& state) {
  fm::SetPlatform(&thePlatform);
  const fs::path dir = TempFolder();
  fs::create_directories(dir / "data");
  fs::current_path(dir);
  WritePlayers(dir / "data/FltMRLIN.Dat", fm::kMaxPlayers, 7);
  std::string error;
  if (!MakeBoardKeys(error)) std::abort();
  SecretKey key;
  if (!LoadSecretKey(key, error)) std::abort();
  const LeagueConfig member = BoardConfig(Role::Member, "ONE", "1:1/2");
  std::size_t bytes = 0, empty = 0;
  for (auto _ : state) {
    Snapshot s = SnapshotOfThisBoard(member, kClock);
    const std::string part = EncodeSnapshot(s);
    const std::string file = part + Sign(part, key);
    benchmark::DoNotOptimize(file.data());
    bytes = file.size();
    s.players.clear();
    empty = EncodeSnapshot(s).size() + kSignatureBytes;
  }
  state.counters["players"] = fm::kMaxPlayers;
  state.counters["bytes_per_player"] = static_cast<double>(bytes - empty) / fm::kMaxPlayers;
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}
BENCHMARK(BM_MemberExport)->Unit(benchmark::kMillisecond);

void BM_HubRun(benchmark::State& state) {
  fm::SetPlatform(&thePlatform);
  const fs::path dir = TempFolder();
  League league(dir);
  RunReport report;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    league.Reset();
    league.Deliver();
    state.ResumeTiming();
    if (!RunLeague(league.hub, kClock, [](std::string_view) {}, report, error)) std::abort();
  }
  Standings s;
  if (!LoadStandings(s)) std::abort();
  state.counters["taken"] = static_cast<double>(report.taken.size());
  state.counters["players"] = static_cast<double>(s.leaguePlayers);
  state.counters["member_receives_bytes"] = static_cast<double>(MemberReceives(dir));
  state.counters["peak_MB_whole_process"] = PeakMegabytes();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}
BENCHMARK(BM_HubRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) {
    fm::SetPlatform(&thePlatform);
    League league(fs::absolute(argv[2]));
    league.Deliver();
    // The tool reads league.cfg: the hub's, with every member.
    std::ofstream cfg(fs::path(argv[2]) / kConfigFileName);
    cfg << "league BENCH\nrole hub\ntag HUB\naddress 1:1/1\noutbound out\ninbound in\n";
    for (const MemberBoard& m : league.hub.members) cfg << "member " << m.address << " " << m.tag << " " << KeyHex(m.key) << "\n";
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
