// The program flow around the game: title, data directory, leftover lock,
// the ANSI gate and the exit credits.
#include "game/program_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "door_fixture.h"
#include "screens/screens.h"
#include "support/data_dir.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

class ProgramFlow : public test::DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    dir.emplace(false);
    Session().info.UserName = "John Smith";
  }
  void TearDown() override {
    dir.reset();
    DoorFixture::TearDown();
  }
  std::optional<ProgramEnd> RunGameMain() {
    return EndOf([&] { GameMain(state); });
  }
  std::optional<test::TempDataDir> dir;
  GameState state;
};

TEST_F(ProgramFlow, ACallerWithoutAnsiGetsThePlainNoticeAndTheCredits) {
  ConnectCaller(2400);
  Session().info.AnsiGraphics = false;
  platform.line.Send("x", 2000);  // the key for the pause
  auto end = RunGameMain();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_FALSE(end->runTimeError);
  EXPECT_FALSE(state.CanPlay);
  EXPECT_EQ(Session().info.ProgramTitle, "FlintMARLIN  v1.0");

  const std::string sent = Sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  EXPECT_EQ(sent.rfind("\f\r\n\r\n\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\n" + std::string(15, ' ') + "I'm sorry, you MUST have Ansi to play FlintMARLIN.\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find(std::string(14, ' ') + "If possible, change your setup in the BBS to Ansi and\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find(std::string(32, ' ') + "re-enter the door\r\n"), std::string::npos);
  const std::string rule(55, '\xC4');
  EXPECT_NE(sent.find(rule + "\r\nFlintMARLIN v1.0 "), std::string::npos);
  EXPECT_NE(sent.find("\r\nCompiled : 03/01/95\r\n" + rule + "\r\n\r\n\r\n"), std::string::npos);
  EXPECT_EQ(platform.delays.back(), 250);

  // The data directory is made, and no data file is created.
  EXPECT_TRUE(fs::is_directory("data"));
  EXPECT_TRUE(fs::is_empty("data"));
}

TEST_F(ProgramFlow, CreditsAreInTheirColours) {
  ShowExitCredits();
  int row = screen().WhereY() - 6;  // the credits end with two blank lines
  EXPECT_EQ(screen().At(1, row).attr, 0x08);
  EXPECT_EQ(Row(row + 1, 1, 17), "FlintMARLIN v1.0");
  EXPECT_EQ(screen().At(1, row + 1).attr, 0x03);
  EXPECT_EQ(screen().At(13, row + 1).attr, 0x0B);
  EXPECT_EQ(screen().At(18, row + 1).attr, 0x03);
  EXPECT_EQ(Row(row + 2), "Compiled : 03/01/95");
  EXPECT_EQ(screen().At(10, row + 2).attr, 0x0F);
  EXPECT_EQ(screen().At(12, row + 2).attr, 0x0B);
}

TEST_F(ProgramFlow, ALeftoverLockFileIsDeleted) {
  Session().info.AnsiGraphics = false;
  fs::create_directory("data");
  std::ofstream("data/busy.$$$") << "BUSY BUSY BUSY\r\n";
  platform.PressKeys("x", 1000);
  auto end = RunGameMain();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
}

TEST_F(ProgramFlow, ADataDirectoryThatCannotBeMadeIsARunTimeError) {
  std::ofstream("data") << "a file in the way";
  auto end = RunGameMain();
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->runTimeError);
  EXPECT_EQ(end->exitCode, 5);
  EXPECT_EQ(Sent(), "");
}

}  // namespace
}  // namespace fm
