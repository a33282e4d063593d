// What one web login's password check costs: the argon2id hash made at a
// claim and the check at every later login, and the whole login as the
// web front's login checker makes it (the accounts and limits files read
// under their lock, the check, what the files then need) on a board of 100
// accounts. bench/web_front.mjs measures the whole front; this is the part
// of its time to the title that is the password's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "accounts/accounts_file.h"
#include "accounts/login.h"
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

// A door directory of its own with 100 web accounts, all of one password.
std::string BoardOf100Accounts() {
  char pattern[] = "/tmp/fm-login-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string hash = *fm::accounts::HashPassword("correct horse battery");
  fm::accounts::ChangeAccounts(dir, [&](fm::accounts::Accounts& accounts, fm::accounts::Limits&) {
    for (int i = 0; i < 100; ++i) accounts.list.push_back({"Visitor " + std::to_string(i), hash, 1'798'000'000, false});
    return true;
  });
  return dir;
}

void BM_LogIn(benchmark::State& state) {
  const std::string dir = BoardOf100Accounts();
  int i = 0;
  for (auto _ : state) {
    const fm::accounts::LoginAnswer answer = fm::accounts::LogIn(dir, "Visitor " + std::to_string(i++ % 100),
                                                                 "correct horse battery", "192.0.2.1", false,
                                                                 1'798'000'000, fm::accounts::LimitSettings{});
    if (!answer.admitted()) state.SkipWithError("not admitted");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogIn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The login without its hash: what the files cost around it.
void BM_AccountsRead(benchmark::State& state) {
  const std::string dir = BoardOf100Accounts();
  for (auto _ : state) {
    fm::accounts::ChangeAccounts(dir, [](fm::accounts::Accounts&, fm::accounts::Limits&) { return false; });
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AccountsRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
