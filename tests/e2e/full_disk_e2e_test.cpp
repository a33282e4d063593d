// A disk that takes no more writes, full or read-only, under data/: the
// caller who chooses a bet is told "The game cannot save now", the roll
// does not count, and the rest of the call (the views, quit) goes on to the
// end of the program with exit code 0, not a run-time error at the bet key.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "game_caller.h"
#include "private_mounts.h"

namespace fm {
namespace {

using test::PtySession;
using test::TempDir;

enum class Refusal { Full, ReadOnly };

// Takes every block of the file system that `path` is on.
void FillUp(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(4096, 'f');
  for (int i = 0; i < 100000 && out.write(block.data(), block.size()); ++i) {
  }
  out.close();
}

class RefusingDisk : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusingDisk, TheCallerIsToldAndTheCallGoesOnToItsEnd) {
  TempDir dir;
  test::WriteGameConfig(dir);
  std::filesystem::create_directory(dir.File("data"));
  if (!test::MountSmallTmpfs(dir.File("data"), "256k")) GTEST_SKIP() << "no tmpfs can be mounted here";
  {
    // A first call makes the files and the caller's day.
    test::GameCaller first(test::GameOptions(dir.path(), "+0 x40"), "Alpha", 0, 1, false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!first.Finished() && std::chrono::steady_clock::now() < until) {
      if (first.Poll()) continue;
      if (auto code = first.session.WaitForExit(20)) {
        first.exitCode = *code;
        break;
      }
    }
    ASSERT_EQ(first.exitCode, 0) << first.session.ScreenDump();
  }
  const auto before = test::ReadAll(dir.File("data/FltMRLIN.Dat"));
  if (GetParam() == Refusal::Full) {
    FillUp(dir.File("data/filler"));
  } else {
    ASSERT_EQ(::mount("none", dir.File("data").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }

  PtySession call(test::GameOptions(dir.path(), "+0 x40"));
  auto step = [&](const char* wait, const char* keys) {
    ASSERT_TRUE(call.WaitForText(wait, 20000)) << "no " << wait << "\n" << call.ScreenDump() << dir.Read("flintmarlin.log")
                                               << call.output().substr(call.output().size() > 3000 ? call.output().size() - 3000 : 0);
    call.Send(keys);
  };
  step("Please enter your name: ", "Alpha\r");
  step("PAUSE", " ");
  step("Play Marlin", "P");
  step("Today's High", " ");
  step("Your choice : ", "A");
  ASSERT_TRUE(call.WaitFor([&] { return call.ScreenText(16).find("The game cannot save now") != std::string::npos; }, 20000))
      << call.ScreenDump() << dir.Read("flintmarlin.log");
  step("Quit to BBS", "H");  // the closing menu's views still work
  step("PAUSE", " ");       // the high scores
  step("M o n t h l y   C h a m p s", " ");
  step("Quit to BBS", "Q");
  EXPECT_EQ(call.WaitForExit(20000), 0) << call.ScreenDump() << dir.Read("flintmarlin.log");
  EXPECT_EQ(test::ReadAll(dir.File("data/FltMRLIN.Dat")), before);
  const std::string log = dir.Read("flintmarlin.log");
  EXPECT_NE(log.find("The game cannot save now"), std::string::npos) << log;
  EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Disks, RefusingDisk, ::testing::Values(Refusal::Full, Refusal::ReadOnly),
                         [](const auto& test) { return test.param == Refusal::Full ? "Full" : "ReadOnly"; });

}  // namespace
}  // namespace fm
