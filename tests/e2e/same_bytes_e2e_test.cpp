// The real door, with its dice fixed by a seed (a preload that answers
// getrandom) and its clock at a fixed date, plays a fixed caller's turns;
// the four data files it leaves are compared byte for byte with one golden
// copy. The same test runs in the x86-64 suite and, cross-built, in the
// arm64 suite under qemu, so both machines must write the same bytes.
// FM_UPDATE_GOLDEN=1 writes the golden copy anew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game_caller.h"

namespace fm {
namespace {

using test::GameCaller;
using test::TempDir;

const char* const kDataFiles[] = {"FltMRLIN.Dat", "HighScor.Dat", "HallFame.Dat", "Stats.Dat"};

std::string GoldenFile(const char* name) { return std::string(FM_SOURCE_DIR) + "/tests/golden/played_data/" + name; }

std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = at; i < bytes.size() && i < at + 16; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
    text += ' ';
  }
  return text;
}

// Plays one call and gives the data directory's four files.
std::vector<std::vector<std::uint8_t>> PlayedFiles(const TempDir& dir, const char* randomSeed) {
  test::WriteGameConfig(dir);
  test::SessionOptions options = test::GameOptions(dir.path(), "@2026-06-01 12:00:00");
  options.preload = {FM_FIXED_RANDOM_LIBRARY};
  options.env.emplace_back("FM_TEST_RANDOM_SEED", randomSeed);
  // The call's minutes come from the monotonic clock: left real, a call of
  // well under a minute uses none of the caller's minutes.
  options.env.emplace_back("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  std::vector<std::unique_ptr<GameCaller>> callers;
  callers.push_back(std::make_unique<GameCaller>(options, "Byte Wise", 3, 20260601));
  EXPECT_TRUE(test::DriveAll(callers, 55000)) << callers[0]->session.ScreenDump();
  EXPECT_EQ(callers[0]->failure, "");
  EXPECT_EQ(callers[0]->turnsPlayed, 3);
  EXPECT_EQ(callers[0]->exitCode, 0);
  std::vector<std::vector<std::uint8_t>> files;
  for (const char* name : kDataFiles) files.push_back(test::ReadAll(dir.File(std::string("data/") + name)));
  return files;
}

TEST(SameBytes, PlayedDataFilesMatchTheGoldenCopy) {
  if (!test::HaveFaketime()) GTEST_SKIP() << "needs libfaketime";
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const auto files = PlayedFiles(dir, "4242");
  // Longer than a minute and the saved minutes left would differ.
  ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  const char* update = std::getenv("FM_UPDATE_GOLDEN");
  for (std::size_t n = 0; n < std::size(kDataFiles); ++n) {
    const char* name = kDataFiles[n];
    ASSERT_FALSE(files[n].empty()) << name;
    if (update && *update == '1') {
      std::filesystem::create_directories(std::filesystem::path(GoldenFile(name)).parent_path());
      std::ofstream(GoldenFile(name), std::ios::binary)
          .write(reinterpret_cast<const char*>(files[n].data()), static_cast<std::streamsize>(files[n].size()));
      continue;
    }
    const auto golden = test::ReadAll(GoldenFile(name));
    ASSERT_FALSE(golden.empty()) << "no golden " << GoldenFile(name) << "; FM_UPDATE_GOLDEN=1 writes it";
    ASSERT_EQ(files[n].size(), golden.size()) << name;
    for (std::size_t at = 0; at < golden.size(); ++at) {
      if (files[n][at] != golden[at]) {
        ADD_FAILURE() << name << " differs from its golden copy at byte " << at << "\n  played: " << Hex(files[n], at & ~std::size_t{15})
                      << "\n  golden: " << Hex(golden, at & ~std::size_t{15});
        break;
      }
    }
  }
}

}  // namespace
}  // namespace fm
