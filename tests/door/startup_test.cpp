// Door start-up: the command line, the configuration file, the local logon
// and the exit procedure, in a scratch directory.
#include "door/startup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "door/options.h"
#include "door_fixture.h"
#include "support/data_dir.h"
#include "support/door_sys.h"

namespace fm {
namespace {

using test::DoorFixture;

// A DOOR32.SYS for a caller on no line of its own (comm type 0).
constexpr const char* kDoor32Sys = "0\r\n-1\r\n38400\r\nTest BBS\r\n1\r\nJohn Smith\r\nJohnny\r\n100\r\n45\r\n1\r\n1\r\n";

class StartUp : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    dir.emplace(false);
    Write("door32.sys", kDoor32Sys);
  }
  void TearDown() override {
    DoorExit();
    dir.reset();
    DoorFixture::TearDown();
  }
  static void Write(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::optional<ProgramEnd> Start(std::vector<std::string> args) {
    args.insert(args.begin(), "flintmarlin");
    return EndOf([&] { DoorStart(args); });
  }
  std::optional<test::TempDataDir> dir;
};

struct FatalCase {
  const char* name;
  std::optional<std::string> config;  // none: no configuration file
  std::vector<std::string> args;
  std::string text;
  bool dropFileRead = false;  // the error came after the drop file named node 1
};

const std::string kBadRate =
    " Error in configuration file 'door.cfg', line 5: the locked port rate is no number (0 when the port is not locked)!";

const std::vector<FatalCase> kFatalCases = {
    {"NoConfigFileNamed", std::nullopt, {}, " ERROR: Config file name not specified on command line!"},
    {"ConfigFileMissing", std::nullopt, {"Missing.CFG"}, " ERROR: Unable to open file 'Missing.CFG'!"},
    {"ConfigIsADirectory", std::nullopt, {"."}, " Error in configuration file '.'!"},
    {"RateIsNoNumber", "DOOR32\r\n.\r\n\r\n\r\nfast\r\n", {"door.cfg"}, kBadRate},
    {"RateRunsIntoLetters", "DOOR32\r\n.\r\n\r\n\r\n38400bps\r\n", {"door.cfg"}, kBadRate},
    {"RateTooLarge", "DOOR32\r\n.\r\n\r\n\r\n99999999999\r\n", {"door.cfg"}, kBadRate},
    {"UnknownBbsType", "xyz\r\n.\r\nLOCAL\r\n\r\n0\r\n", {"door.cfg"},
     " Error in configuration--invalid BBS type 'XYZ'!"},
    {"LongLineForTheType", "GAP" + std::string(100'000, 'x') + "\r\n.\r\nLOCAL\r\n\r\n0\r\n", {"door.cfg"},
     " Error in configuration--invalid BBS type 'GAP" + std::string(37, 'X') + "...'!"},
    {"IrqAbove15", "DOOR32\r\n.\r\nLOCAL\r\n\r\n0\r\n", {"door.cfg", "16"}, " ERROR: Invalid Nonstandard IRQ!", true},
    {"IrqBelow0", "DOOR32\r\n.\r\nLOCAL\r\n\r\n0\r\n", {"door.cfg", "-1"}, " ERROR: Invalid Nonstandard IRQ!", true},
    {"CharsetUnknown", "DOOR32\r\n.\r\nLOCAL\r\n\r\n0\r\n", {"door.cfg", "--charset=latin1"},
     " ERROR: Invalid character set 'latin1' (auto, cp437 or utf-8)!"},
    {"OptionUnknown", "DOOR32\r\n.\r\nLOCAL\r\n\r\n0\r\n", {"door.cfg", "/L", "--colour"},
     " ERROR: Unknown option '--colour'!"},
};

class FatalStartUpError : public StartUp, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalStartUpError, TwoBellsTheSquareLineAndExitCodeZero) {
  const FatalCase& c = GetParam();
  if (c.config) Write("door.cfg", *c.config);
  auto end = Start(c.args);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_FALSE(end->runTimeError);
  EXPECT_EQ(platform.reported, std::vector<std::string>{"\a\a\xFE" + c.text});
  // Before a drop file named the node, the log names the configuration
  // file as the command line gave it (its file name), or no node at all.
  const std::string who = c.dropFileRead ? "node 1" : c.args.empty() ? "node ?" : c.args[0];
  EXPECT_EQ(platform.logged, std::vector<std::string>{"1995-03-01 10:00:00 " + who + ": \xFE" + c.text});
  EXPECT_EQ(platform.line.sent, "");
  EXPECT_EQ(platform.openedLine.kind, CallerLineSpec::Kind::None);
}

INSTANTIATE_TEST_SUITE_P(Errors, FatalStartUpError, ::testing::ValuesIn(kFatalCases),
                         [](const ::testing::TestParamInfo<FatalCase>& test) { return test.param.name; });

// The log names the node the drop file gave, and never a default: with a
// format that holds no node, the configuration file stays its name.
TEST_F(StartUp, TheLogNamesTheNodeOnlyOnceADropFileGaveIt) {
  const struct {
    const char* type;
    const char* file;
    std::string content;
    const char* who;
  } cases[] = {
      {"DOOR32", "door32.sys", "0\r\n-1\r\n0\r\nBBS\r\n1\r\nSam\r\nSam\r\n10\r\n30\r\n1\r\n7\r\n", "node 7"},
      {"WWIV", "chain.txt", "1\nSAM\nSam\n\n30\nM\n0.00\n01/01/26\n80\n25\n10\n0\n0\n1\n1\n1800.00\n", "node2.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    DoorExit();
    Session().info = DoorInfo{};
    platform.logged.clear();
    Write("node2.cfg", std::string(c.type) + "\r\n.\r\nLOCAL\r\n\r\n0\r\n");
    Write(c.file, c.content);
    auto end = Start({"./node2.cfg"});
    ASSERT_FALSE(end.has_value()) << (platform.reported.empty() ? "" : platform.reported[0]);
    DoorLog("a line");
    EXPECT_EQ(platform.logged, std::vector<std::string>{"1995-03-01 10:00:00 " + std::string(c.who) + ": a line"});
  }
}

TEST_F(StartUp, ARunTimeErrorOnADataFileNamesItAndPointsAtTheCheck) {
  ReportRunTimeError(ProgramEnd{100, true, "data/Stats.Dat: 100 bytes, a settings record is 1,263", true});
  ReportRunTimeError(ProgramEnd{205, true, {}, false});
  ASSERT_EQ(platform.reported.size(), 3u);
  EXPECT_EQ(platform.reported[0], "Runtime error 100: data/Stats.Dat: 100 bytes, a settings record is 1,263");
  EXPECT_NE(platform.reported[1].find("flintmarlin-admin check"), std::string::npos);
  EXPECT_EQ(platform.reported[2], "Runtime error 205");
  EXPECT_EQ(platform.logged.size(), 3u);
}

// A write that failed for want of room or on a read-only disk damaged
// nothing: the sysop is told so, not sent to a check that finds nothing.
TEST_F(StartUp, ARunTimeErrorOfAFullOrReadOnlyDiskSaysSo) {
  struct Case {
    int code;
    const char* says;
  };
  const Case cases[] = {
      {kDiskWriteError, "The disk is full or failing"},
      {kDiskReadOnly, "read-only disk"},
      {kAccessDenied, "may not use that file"},
  };
  for (const Case& c : cases) {
    platform.reported.clear();
    ReportRunTimeError(ProgramEnd{c.code, true, "data/Stats.Dat: a reason", true});
    ASSERT_EQ(platform.reported.size(), 2u) << c.code;
    EXPECT_NE(platform.reported[1].find(c.says), std::string::npos) << platform.reported[1];
    EXPECT_EQ(platform.reported[1].find("flintmarlin-admin check"), std::string::npos) << platform.reported[1];
  }
}

// Where the log itself cannot be written (the same full disk), the line
// goes to the system's log instead of nowhere.
TEST_F(StartUp, ALogThatCannotBeWrittenHandsTheLineToTheSystemLog) {
  platform.logFails = true;
  DoorLog("Could not write data/Stats.Dat");
  EXPECT_TRUE(platform.logged.empty());
  ASSERT_EQ(platform.systemLogged.size(), 1u);
  EXPECT_NE(platform.systemLogged[0].find(": Could not write data/Stats.Dat"), std::string::npos);
  platform.logFails = false;
  DoorLog("fine");
  EXPECT_EQ(platform.systemLogged.size(), 1u);
}

// A FIFO would hold the open until some writer came: it is refused at once.
TEST_F(StartUp, AConfigurationFileThatIsAFifoIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo("door.cfg", 0600), 0);
  auto end = Start({"door.cfg"});
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(platform.reported, std::vector<std::string>{"\a\a\xFE Error in configuration file 'door.cfg'!"});
}

TEST_F(StartUp, LocalLogonAsksAgainForAnEmptyNameAndCleansIt) {
  Write("door.cfg", "GAP\r\n.\r\n\r\n\r\n0\r\n");
  platform.PressKeys("\r", 500);
  platform.PressKeys("   \r", 500);
  platform.PressKeys("Jo\x01x\bhn Smith\r", 500);
  auto end = Start({"door.cfg", "/l"});
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(Session().info.UserName, "John Smith");
  EXPECT_EQ(Session().info.FirstName, "John");
  EXPECT_EQ(Session().info.BaudRate, 0);
  EXPECT_EQ(Session().info.ComPortNumber, 0);
  EXPECT_EQ(Session().info.MinutesAllowed, 60);
  EXPECT_EQ(Session().info.DropFileDir, ".");  // no drop file is looked at
  EXPECT_EQ(platform.openedLine.kind, CallerLineSpec::Kind::None);
  EXPECT_FALSE(platform.KeysPending());
  // The screen is ready for the game.
  EXPECT_EQ(screen().window(), (Window{1, 1, 80, 23}));
  EXPECT_EQ(screen().attr, 0x07);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(24, 1, 12), " John Smith");
  EXPECT_EQ(Row(25, 52, 58), "(LOCAL)");
}

TEST_F(StartUp, LocalLogonPromptsOnTheConsole) {
  Write("door.cfg", "GAP\r\n");  // a file that ends early is no error
  platform.PressKeys("\rPrince\r", 500);
  EXPECT_NO_THROW(ReadDoorConfig({"flintmarlin", "door.cfg", "/L"}));
  EXPECT_EQ(Row(1), "\xFE Local Logon");
  EXPECT_EQ(Row(2), "\xFE Please enter your name:");
  EXPECT_EQ(Row(3), "\xFE Please enter your name: Prince");
  EXPECT_EQ(Session().info.UserName, "Prince");
  EXPECT_EQ(Session().info.LockedRate, 0);
  EXPECT_EQ(Session().info.ConfigText3, "");
}

TEST_F(StartUp, FirstNameIsTheFirstWordOrTheWholeName) {
  Write("door.cfg", "GAP\r\n.\r\n\r\n\r\n0\r\n");
  for (auto [typed, first] : {std::pair{"Mary Ann Lee", "Mary"}, std::pair{"Prince", "Prince"}}) {
    DoorExit();
    platform.PressKeys(std::string(typed) + "\r");
    ASSERT_FALSE(Start({"door.cfg", "/L"}).has_value());
    EXPECT_EQ(Session().info.FirstName, first);
  }
}

TEST_F(StartUp, ConfigurationLinesAndTheLockedRate) {
  Write("door.cfg", "door32\r\nC:\\BBS\r\nLOCAL\r\n" + std::string(300, 'x') + "\r\n  38400 bit/s\r\n");
  Start({"door.cfg"});  // the drop file is not in C:\BBS\ here; what matters is read before it
  EXPECT_EQ(Session().info.DropFileDir, "C:\\BBS\\");
  EXPECT_EQ(Session().info.ConfigText3, "LOCAL");
  EXPECT_EQ(Session().info.ConfigText4, std::string(255, 'x'));
  EXPECT_EQ(Session().info.LockedRate, 38400);
}

// Line 1 as an editor saves it: a byte-order mark, blanks or a tab around
// the type.
TEST_F(StartUp, ABbsTypeWithAByteOrderMarkOrBlanksAroundIsTheType) {
  for (const char* type : {"\xEF\xBB\xBF" "DOOR32", "door32  ", "\tDOOR32\t", "\xEF\xBB\xBF" " Door32 "}) {
    SCOPED_TRACE(type);
    Write("door.cfg", std::string(type) + "\r\n.\r\nLOCAL\r\n\r\n0\r\n");
    Session().info = DoorInfo{};
    platform.reported.clear();
    EXPECT_FALSE(EndOf([] { ReadDoorConfig({"flintmarlin", "door.cfg"}); }).has_value())
        << (platform.reported.empty() ? "" : platform.reported[0]);
    EXPECT_EQ(Session().info.UserName, "John Smith");
  }
}

// Line 4's words: the node for a drop file that names none, and the names
// callers play by; other words are free text, a known word with a wrong
// value a start-up error.
TEST_F(StartUp, LineFourNamesTheNodeAndWhichNameCallersPlayBy) {
  const std::string chainTxt = "1\nSAM\nSam Spade\n\n30\nM\n0.00\n01/01/26\n80\n25\n10\n0\n0\n1\n1\n1800.00\n";
  Write("chain.txt", chainTxt);
  const struct {
    const char* type;
    const char* line4;
    std::string name;
    std::int16_t node;
    bool nodeKnown;
  } cases[] = {
      {"WWIV", "FlintMARLIN node=3 names=real", "Sam Spade", 3, true},
      {"WWIV", "FlintMARLIN names=alias node=3", "SAM", 3, true},
      {"WWIV", "FlintMARLIN", "Sam Spade", 1, false},
      {"WWIV", "Names=Alias a note of the sysop's", "SAM", 1, false},
      // A drop file that names its node keeps it; a blank alias is no name.
      {"DOOR32", "node=3 names=alias", "Johnny", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.line4);
    Write("door.cfg", std::string(c.type) + "\r\n.\r\nLOCAL\r\n" + c.line4 + "\r\n0\r\n");
    Session().info = DoorInfo{};
    EXPECT_FALSE(EndOf([] { ReadDoorConfig({"flintmarlin", "door.cfg"}); }).has_value())
        << (platform.reported.empty() ? "" : platform.reported.back());
    EXPECT_EQ(Session().info.UserName, c.name);
    EXPECT_EQ(Session().info.Node, c.node);
    EXPECT_EQ(Session().info.NodeKnown, c.nodeKnown);
  }
  Write("door32.sys", "0\r\n-1\r\n38400\r\nTest BBS\r\n1\r\nJohn Smith\r\n \r\n100\r\n45\r\n1\r\n1\r\n");
  Write("door.cfg", "DOOR32\r\n.\r\nLOCAL\r\nnames=alias\r\n0\r\n");
  Session().info = DoorInfo{};
  EXPECT_FALSE(EndOf([] { ReadDoorConfig({"flintmarlin", "door.cfg"}); }).has_value());
  EXPECT_EQ(Session().info.UserName, "John Smith");

  for (const char* bad : {"names=handle", "node=0", "node=x", "node=-2"}) {
    SCOPED_TRACE(bad);
    Write("door.cfg", std::string("WWIV\r\n.\r\nLOCAL\r\n") + bad + "\r\n0\r\n");
    platform.reported.clear();
    const auto end = EndOf([] { ReadDoorConfig({"flintmarlin", "door.cfg"}); });
    ASSERT_TRUE(end.has_value());
    ASSERT_EQ(platform.reported.size(), 1u);
    EXPECT_TRUE(platform.reported[0].starts_with("\a\a\xFE Error in configuration file 'door.cfg', line 4: "))
        << platform.reported[0];
  }
}

// The configuration file is DOS text like the drop files: CR LF, LF or a
// lone CR ends a line, and a Ctrl-Z ends the file.
TEST_F(StartUp, ConfigurationLinesEndAsInTheDropFiles) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    const std::string e = end;
    Write("door.cfg", "DOOR32" + e + "C:\\BBS" + e + "LOCAL" + e + "four" + e + "19200" + e + "\x1Aignored" + e);
    Session().info = DoorInfo{};
    // No drop file in C:\BBS\ here; what matters is read before it.
    EndOf([] { ReadDoorConfig({"flintmarlin", "door.cfg"}); });
    EXPECT_EQ(Session().info.DropFileDir, "C:\\BBS\\") << int(e.back());
    EXPECT_EQ(Session().info.ConfigText3, "LOCAL") << int(e.back());
    EXPECT_EQ(Session().info.ConfigText4, "four") << int(e.back());
    EXPECT_EQ(Session().info.LockedRate, 19200) << int(e.back());
  }
}

TEST_F(StartUp, DropFileDirectoryKeepsItsBackslashAndTheRateIsAnnounced) {
  Write("door.cfg", "DOOR32\r\n.\\\r\nLOCAL\r\n\r\n19200\r\n");
  ReadDoorConfig({"flintmarlin", "door.cfg"});
  EXPECT_EQ(Session().info.DropFileDir, ".\\");
  EXPECT_EQ(Row(1), "\xFE Serial port locked at: 19200");
  EXPECT_TRUE(platform.reported.empty());
}

TEST_F(StartUp, WordsAndTheLocalSwitchReadAsIrqZero) {
  Write("door.cfg", "DOOR32\r\n.\r\nLOCAL\r\n\r\n0\r\n");
  ASSERT_FALSE(Start({"door.cfg", "abc"}).has_value()) << (platform.reported.empty() ? "" : platform.reported[0]);
  EXPECT_EQ(Session().info.NonstandardIrq, 0);
  DoorExit();
  ASSERT_FALSE(Start({"door.cfg", " 7"}).has_value());
  EXPECT_EQ(Session().info.NonstandardIrq, 7);
}

TEST_F(StartUp, ExitTidiesTheStatusRowsOnceAndClosesTheLine) {
  Write("door.cfg", "GAP\r\n.\r\n\r\n\r\n0\r\n");
  platform.PressKeys("Jane\r");
  ASSERT_FALSE(Start({"door.cfg", "/L"}).has_value());
  screen().attr = 0x1E;
  DoorExit();
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(screen().window(), (Window{1, 24, 80, 25}));
  EXPECT_EQ(screen().attr, 0x07);
  EXPECT_TRUE(platform.lineClosed);
  // A second call does nothing.
  screen().Put(1, 24, Cell{'z', 0x07});
  DoorExit();
  EXPECT_EQ(Row(24), "z");
}

// A caller who held output with Ctrl-S when the sysop's F9 ended the call:
// nothing more can reach the caller, and the exit does not wait for the
// idle limit to end the hold.
TEST_F(StartUp, ExitIsNotHeldUpByACallerHoldingOutput) {
  Write("door.cfg", "GAP\r\n.\r\nSTDIO\r\n\r\n0\r\n");
  Write("door.sys", test::DoorSysText({.name = "Held Caller"}));
  ASSERT_FALSE(Start({"door.cfg", "--charset=cp437"}).has_value())
      << (platform.reported.empty() ? "" : platform.reported[0]);
  ASSERT_TRUE(ComCarrier());
  platform.line.Send("\x13");
  platform.WaitForInput(10);
  screen().attr = 0x1E;
  const long start = platform.clockMilliseconds;
  DoorExit();
  EXPECT_LT(platform.clockMilliseconds - start, 5000);
  EXPECT_TRUE(platform.lineClosed);
}

TEST_F(StartUp, ExitAfterAFatalErrorOnlyTidiesTheScreen) {
  auto end = Start({});
  ASSERT_TRUE(end.has_value());
  screen().Put(1, 25, Cell{'z', 0x70});
  DoorExit();
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(platform.line.sent, "");
}

TEST_F(StartUp, CharsetOptionAnywhereAfterTheConfigFile) {
  Write("door.cfg", "DOOR32\r\n.\r\nLOCAL\r\n\r\n0\r\n");
  const struct {
    std::vector<std::string> args;
    Charset charset;
    int irq;
  } cases[] = {
      {{"door.cfg"}, Charset::Cp437, 0},  // auto: a local logon is never asked
      {{"door.cfg", "--charset=utf-8"}, Charset::Utf8, 0},
      {{"door.cfg", "--CHARSET=UTF8", "7"}, Charset::Utf8, 7},
      {{"door.cfg", "5", "--charset=cp437"}, Charset::Cp437, 5},
      {{"door.cfg", "--charset=auto", "9"}, Charset::Cp437, 9},
  };
  for (const auto& c : cases) {
    DoorExit();
    Session().output = DoorOutput{};
    auto end = Start(c.args);
    ASSERT_FALSE(end.has_value()) << c.args.back() << ": " << (platform.reported.empty() ? "" : platform.reported[0]);
    EXPECT_EQ(CallerCharset(), c.charset) << c.args.back();
    EXPECT_EQ(Session().info.NonstandardIrq, c.irq) << c.args.back();
  }
}

TEST(DoorOptions, OptionsAreTakenOutAndTheRestKeepsItsOrder) {
  DoorOptions options;
  std::string error;
  EXPECT_EQ(TakeDoorOptions({"fm", "a.cfg", "--charset=Utf-8", "/L"}, options, error),
            (std::vector<std::string>{"fm", "a.cfg", "/L"}));
  EXPECT_EQ(options.charset, Charset::Utf8);
  EXPECT_EQ(error, "");
  // The configuration file's name is never an option.
  options = {};
  EXPECT_EQ(TakeDoorOptions({"fm", "--charset=utf-8"}, options, error),
            (std::vector<std::string>{"fm", "--charset=utf-8"}));
  EXPECT_EQ(options.charset, Charset::Auto);
  EXPECT_EQ(CharsetFromName("cp437"), Charset::Cp437);
  EXPECT_EQ(CharsetFromName(""), std::nullopt);
  // The door's directory, in any letter case of the option; not an empty one.
  options = {};
  EXPECT_EQ(TakeDoorOptions({"fm", "a.cfg", "--DIR=/opt/Flint Marlin", "3"}, options, error),
            (std::vector<std::string>{"fm", "a.cfg", "3"}));
  EXPECT_EQ(options.directory, "/opt/Flint Marlin");
  EXPECT_EQ(error, "");
  TakeDoorOptions({"fm", "a.cfg", "--dir="}, options, error);
  EXPECT_EQ(error, " ERROR: Option '--dir=' names no directory!");
}

TEST(DoorUpperCase, OnlyLettersAToZChange) { EXPECT_EQ(DoorUpperCase("gap/l\x84z"), "GAP/L\x84Z"); }

}  // namespace
}  // namespace fm
