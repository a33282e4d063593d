// The data files with a full player file of 32,767 players: the start-up
// loads (settings, find or add, high scores, hall of fame) and the
// high-score rebuild, done in one sequential pass with one write, next to
// the same work done one open, seek, read and close per record and one
// locked write per merged player. Each benchmark times both in the same
// iterations and reports their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "datafiles/store.h"
#include "door/door.h"
#include "platform/fake/fake_platform.h"
#include "base/format.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string PlayerName(int i) { return "Player number " + std::to_string(i); }

class BenchData {
 public:
  BenchData() {
    fm::SetPlatform(&platform_);
    std::string pattern = (fs::temp_directory_path() / "fm-bench-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::current_path(dir_);
    fs::create_directory("data");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> score(0, 5000000);
    std::ofstream out("data/FltMRLIN.Dat", std::ios::binary);
    for (int i = 0; i < fm::kMaxPlayers; ++i) {
      fm::PlayerRecord p = fm::NewPlayerRecordFor(static_cast<std::int16_t>(i), PlayerName(i));
      p.TotalScore = fm::SixByteReal::FromDouble(score(random));
      auto bytes = p.Encode();
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    out.close();
    fm::LoadGameSettings(store);
    fm::LoadHighScores(store);
    fm::LoadHallOfFame(store);
  }
  ~BenchData() {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(dir_, ignored);
  }

  fm::DataStore store;

 private:
  fm::FakePlatform platform_;
  fs::path dir_;
};

BenchData& Data() {
  static BenchData data;
  return data;
}

// The caller is the last player: the search reads the whole file.
const std::string& Caller() {
  static const std::string name = PlayerName(fm::kMaxPlayers - 1);
  return name;
}

void StartUpOnePass() {
  benchmark::DoNotOptimize(fm::LoadGameSettings(Data().store));
  fm::PlayerRecord current;
  std::int32_t count = 0;
  benchmark::DoNotOptimize(fm::FindOrAddPlayer(Data().store, Caller(), current, count));
  benchmark::DoNotOptimize(fm::LoadHighScores(Data().store));
  benchmark::DoNotOptimize(fm::LoadHallOfFame(Data().store));
}

void StartUpPartWay() {
  benchmark::DoNotOptimize(fm::LoadGameSettings(Data().store));
  const std::int32_t count = fm::CountPlayers(Data().store);
  const std::string wanted = fm::UpperText(Caller());
  for (std::int32_t i = 1; i <= count; ++i) {
    fm::PlayerRecord p = fm::ReadPlayer(Data().store, static_cast<std::int16_t>(i));
    if (fm::UpperText(p.PlayerName) == wanted) break;
  }
  benchmark::DoNotOptimize(fm::LoadHighScores(Data().store));
  benchmark::DoNotOptimize(fm::LoadHallOfFame(Data().store));
}

// Another node's write first: otherwise the rebuild knows that nothing
// changed since the last one and reads nothing.
void RebuildOnePass() {
  {
    std::fstream file("data/FltMRLIN.Dat", std::ios::binary | std::ios::in | std::ios::out);
    char first = 0;
    file.read(&first, 1);
    file.seekp(0);
    file.write(&first, 1);
  }
  benchmark::DoNotOptimize(fm::RebuildHighScores(Data().store));
}

void RebuildPartWay() {
  fm::EraseDataFile(Data().store, fm::DataFile::HighScores);
  fm::HighScoreTable table = fm::LoadHighScores(Data().store);
  const std::int32_t count = fm::CountPlayers(Data().store);
  for (std::int32_t i = 1; i <= count; ++i) {
    fm::PlayerRecord p = fm::ReadPlayer(Data().store, static_cast<std::int16_t>(i));
    fm::MergeIntoHighScores(table, p.PlayerName, p.TotalScore);
    fm::WriteHighScores(Data().store, table);
  }
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Compare(benchmark::State& state, void (*ours)(), void (*partWay)()) {
  Data();
  double oursTotal = 0, partTotal = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    partWay();
    auto t2 = Clock::now();
    oursTotal += Seconds(t1 - t0);
    partTotal += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["one_pass_ms"] = oursTotal / n * 1e3;
  state.counters["part_way_ms"] = partTotal / n * 1e3;
  state.counters["ratio"] = partTotal / oursTotal;
}

void BM_StartUp32767(benchmark::State& state) { Compare(state, StartUpOnePass, StartUpPartWay); }
void BM_Rebuild32767(benchmark::State& state) { Compare(state, RebuildOnePass, RebuildPartWay); }

BENCHMARK(BM_StartUp32767)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Rebuild32767)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
