// What one web login's password check costs: the argon2id hash made at a
// claim and the check at every later login. bench/web_front.mjs measures
// the whole front; this is the part of its time to the title that is the
// password's.
#include <benchmark/benchmark.h>

#include "accounts/password_hash.h"

namespace {

void BM_HashPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fm::accounts::HashPassword("correct horse battery"));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasswordMatches(benchmark::State& state) {
  const std::string hash = *fm::accounts::HashPassword("correct horse battery");
  for (auto _ : state) benchmark::DoNotOptimize(fm::accounts::PasswordMatches(hash, "correct horse battery"));
}
BENCHMARK(BM_PasswordMatches)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
