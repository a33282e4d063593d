// The drop-file readers on the fixture files, their reports, and the
// caller's line a drop file leads to.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "datafiles/datafiles.h"
#include "door/door.h"
#include "door/dropfile_parse.h"
#include "door/dropfiles.h"
#include "platform/fake/fake_platform.h"
#include "support/door_sys.h"
#include "support/door_test.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

// Puts a drop file into a temporary directory, lets the reader for its BBS type fill
// Session().info, and compares the result with an expected record or report text. Run turns both
// outcomes into one string, empty for a normal return, so that a table can hold either. Tests of
// the caller's line then call CallerLineForDropFileCall, which works on what was read and rewrites
// port and rate in the same session data. Rules for single fields are mostly checked by handing
// text straight to ParseDoorSys or ParseChainTxt. Session().info outlives each round of a loop, so
// loops comparing whole records reset it first.
const fs::path kFixtures = fs::path(FM_SOURCE_DIR) / "tests/fixtures/dropfiles";

// Binary mode keeps every byte as it is, which matters because the PCBoard test patches bytes of
// the result at fixed offsets.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The fields a drop file can fill, as a comparable record.
struct Fields {
  std::string UserName, Alias, Location, Phone;
  // These defaults count in every comparison: a case that does not set a member expects the reader
  // to leave a fresh DoorInfo at this value. The DORINFO cases, for example, never set Node and so
  // expect 1.
  bool AnsiGraphics = true;
  std::int16_t SecurityLevel = 0;
  std::int32_t BaudRate = 0;
  std::int16_t MinutesAllowed = 60;
  std::int16_t ComPortNumber = 0;
  std::int16_t Node = 1;
  bool ErrorCorrecting = false;
  // Compares all members, so a reader that fills a field it should have left alone fails its case
  // too.
  bool operator==(const Fields&) const = default;
};

// The initialisers go by position and must follow the member order of Fields. Neighbours of one
// type, such as MinutesAllowed, ComPortNumber and Node, could be swapped without the compiler
// noticing.
Fields Of(const DoorInfo& info) {
  return Fields{info.UserName,      info.Alias,         info.Location, info.Phone,
                info.AnsiGraphics,  info.SecurityLevel, info.BaudRate, info.MinutesAllowed,
                info.ComPortNumber, info.Node,          info.ErrorCorrecting};
}

// GoogleTest finds this function by argument-dependent lookup when an EXPECT_EQ on Fields fails,
// so it has to stay in the namespace of Fields. Without it a failure would show raw bytes. A new
// member of Fields needs a place here as well.
void PrintTo(const Fields& f, std::ostream* os) {
  *os << "{'" << f.UserName << "' alias '" << f.Alias << "' '" << f.Location << "' '" << f.Phone
      << "' ansi " << f.AnsiGraphics << " sec " << f.SecurityLevel << " rate " << f.BaudRate << " min "
      << f.MinutesAllowed << " com " << f.ComPortNumber << " node " << f.Node << " ec " << f.ErrorCorrecting
      << "}";
}

// Gives each test a directory of its own with the session pointing at it, so that tests can place,
// overwrite and delete files without touching the fixtures or each other.
class DropFileTest : public test::DoorTest {
 protected:
  void SetUp() override {
    test::DoorTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "fm-drop-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer it is given, so pattern holds the real
    // name only after this call. The assertion stops the set-up before dir_ could take a name that
    // was never created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The directory ends in a backslash, the form start-up leaves it in. The readers have to turn
    // that into a Linux path, and the reports show a slash in its place.
    Session().info.DropFileDir = dir_.string() + "\\";
  }
  void TearDown() override {
    test::DoorTest::TearDown();
    // With an error code given, remove_all does not throw, so a directory that cannot be deleted
    // does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The fixture, copied in under the name the BBS gives it.
  void Place(std::string_view fixture, std::string_view asName) {
    // The copy takes the fixture's permissions along with its bytes. The fixtures must therefore
    // be writable in the source tree, since a read-only drop file counts as missing.
    fs::copy_file(kFixtures / fixture, dir_ / asName, fs::copy_options::overwrite_existing);
  }
  void PlaceText(std::string_view asName, const std::string& content) {
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before a reader opens the file. Binary mode leaves the line ends as the test spelled
    // them.
    std::ofstream(dir_ / asName, std::ios::binary) << content;
  }
  // Reads the drop file of a BBS type; the text of its fatal report, or ""
  // when it returned.
  std::string Run(const char* bbsType) {
    // Reports of an earlier Run in the same test would otherwise break the count of one below.
    platform.reported.clear();
    try {
      // A known BBS type must give true. A fatal report does not come back through the return
      // value but as a ProgramEnd, caught below.
      EXPECT_TRUE(ReadDropFileOf(bbsType));
    } catch (const ProgramEnd& end) {
      // A drop file that cannot be used ends the program in an orderly way: exit code 0 and no
      // run-time error, with exactly one reported line.
      EXPECT_EQ(end.exitCode, 0);
      EXPECT_FALSE(end.runTimeError);
      EXPECT_EQ(platform.reported.size(), 1u);
      // A failed EXPECT does not leave the function, and front() on an empty list is undefined.
      // The question mark equals no expected text, so the caller's comparison fails as well.
      if (platform.reported.empty()) return "?";
      const std::string& line = platform.reported.front();
      // Each report starts with two bells and the byte FE. They are checked here once and cut off,
      // so the tables hold only the text from " ERROR" on.
      EXPECT_EQ(line.substr(0, 3), "\a\a\xFE");
      return line.substr(3);
    }
    // No report is ever expected to be empty, so "" clearly means that the reader returned.
    return "";
  }
  // The directory as the reports name it.
  std::string MessageDir() const { return dir_.string() + "/"; }

  fs::path dir_;
};

struct ReaderCase {
  const char* fixture;
  const char* diskName;  // as the BBS writes it; looked up whatever the case
  const char* bbsType;
  // The whole record after reading, including the members that the format does not carry.
  Fields want;
};

// The caller described by door.sys. The other DOOR.SYS fixtures are expected to give this record
// or a few changes to it, so a change to the caller has to be made in all of them.
Fields Standard() {
  Fields f;
  f.UserName = "JOHN SMITH";
  f.Alias = "JSMITH";
  f.Location = "SPRINGFIELD, IL";
  f.Phone = "217-555-1234";
  f.AnsiGraphics = true;
  f.SecurityLevel = 100;
  f.BaudRate = 38400;
  f.MinutesAllowed = 45;
  f.ComPortNumber = 1;
  f.Node = 2;
  f.ErrorCorrecting = true;
  return f;
}

// Works on a copy and returns it, so a table entry can state just its differences from Standard().
// The parameter is a plain function pointer, which takes lambdas without captures only.
Fields With(Fields f, void (*change)(Fields&)) {
  change(f);
  return f;
}

const ReaderCase kReaderCases[] = {
    {"door.sys", "DOOR.SYS", "GAP", Standard()},
    {"door_lf.sys", "door.sys", "GAP", Standard()},
    // COM0: line 2 is not read; a local logon on the file's data.
    {"door_com0.sys", "door.sys", "GAP", With(Standard(), [](Fields& f) {
       f.ComPortNumber = 0;
       f.BaudRate = 0;
       f.AnsiGraphics = false;
       f.ErrorCorrecting = false;
     })},
    // An empty line where the rate is: the number comes from the next line,
    // and the fields after it follow one line further down.
    {"door_empty_line.sys", "door.sys", "GAP", Standard()},
    // The file ends after line 12: later texts empty, later numbers 0.
    {"door_short.sys", "door.sys", "GAP", With(Standard(), [](Fields& f) {
       // The lines that are gone are still assigned, not skipped: the minutes become 0 instead of
       // the default 60, and graphics become false instead of the default true. Node stays 2
       // because its line comes before the cut.
       f.Alias = "";
       f.SecurityLevel = 0;
       f.MinutesAllowed = 0;
       f.AnsiGraphics = false;
       f.ErrorCorrecting = false;
     })},
    // Ctrl-Z after line 14 ends the file there.
    {"door_ctrlz.sys", "door.sys", "GAP", With(Standard(), [](Fields& f) {
       f.Alias = "";
       f.SecurityLevel = 0;
       f.MinutesAllowed = 0;
       f.AnsiGraphics = false;
       f.ErrorCorrecting = false;
     })},
    {"door_long_line.sys", "door.sys", "GAP",
     With(Standard(), [](Fields& f) { f.UserName = std::string(255, 'X'); })},
    // JOHN and SMITH joined by one blank.
    {"dorinfo1.def", "DORINFO1.DEF", "RBBS", [] {
       Fields f;
       // This format gives one name for the caller, which is expected both as the user name and as
       // the alias.
       f.UserName = f.Alias = "JOHN SMITH";
       f.Location = "SPRINGFIELD, IL";
       f.ComPortNumber = 2;
       f.BaudRate = 2400;
       f.AnsiGraphics = true;
       f.SecurityLevel = 50;
       f.MinutesAllowed = 30;
       return f;
     }()},
    {"dorinfo_local.def", "dorinfo1.def", "RBBS", [] {
       Fields f;
       f.UserName = f.Alias = "JANE DOE";
       f.Location = "SHELBYVILLE";
       f.AnsiGraphics = false;
       f.SecurityLevel = 10;
       f.MinutesAllowed = 20;
       return f;
     }()},
    // Code 3 gives 9,600.
    {"callinfo.bbs", "CALLINFO.BBS", "WC", [] {
       Fields f;
       f.UserName = f.Alias = "JOHN SMITH";
       f.Location = "SPRINGFIELD, IL";
       f.Phone = "217-555-1234";
       f.BaudRate = 9600;
       f.SecurityLevel = 20;
       f.MinutesAllowed = 25;
       f.AnsiGraphics = true;
       f.ComPortNumber = 2;
       f.ErrorCorrecting = true;
       f.Node = 3;
       return f;
     }()},
    // Code 7 leaves the rate at 0; "Normal Connection" leaves error
    // correction off.
    {"callinfo_code7.bbs", "callinfo.bbs", "WC", [] {
       Fields f;
       f.UserName = f.Alias = "JOHN SMITH";
       f.Location = "SPRINGFIELD, IL";
       f.Phone = "217-555-1234";
       // An unknown code is no error: the reader returns normally and the port is still 2. A rate
       // of 0 is dealt with later, when CallerLineForDropFileCall makes it 38400.
       f.BaudRate = 0;
       f.SecurityLevel = 20;
       f.MinutesAllowed = 25;
       f.AnsiGraphics = false;
       f.ComPortNumber = 2;
       f.Node = 3;
       return f;
     }()},
    {"sfdoors.dat", "SFDOORS.DAT", "SF", [] {
       Fields f;
       f.UserName = f.Alias = "JOHN SMITH";
       f.BaudRate = 9600;
       f.ComPortNumber = 2;
       f.MinutesAllowed = 40;
       f.AnsiGraphics = true;
       f.SecurityLevel = 30;
       f.ErrorCorrecting = true;
       f.Node = 2;
       return f;
     }()},
    // 3,599 seconds are 59 minutes.
    {"chain.txt", "chain.txt", "WWIV", [] {
       Fields f;
       f.Alias = "JSMITH";
       f.UserName = "John Smith";
       f.SecurityLevel = 25;
       f.AnsiGraphics = true;
       f.MinutesAllowed = 59;
       f.BaudRate = 14400;
       f.ComPortNumber = 1;
       return f;
     }()},
    {"tribbs.sys", "TRIBBS.SYS", "TRIBBS", [] {
       Fields f;
       f.UserName = "JOHN SMITH";
       f.Alias = "JSMITH";
       f.SecurityLevel = 10;
       f.AnsiGraphics = true;
       f.MinutesAllowed = 60;
       f.Node = 1;
       f.ComPortNumber = 1;
       f.BaudRate = 19200;
       f.ErrorCorrecting = true;
       return f;
     }()},
    {"door32.sys", "DOOR32.SYS", "DOOR32", [] {
       // Rate and port are expected to be 0 straight after reading. CallerLineForDropFileCall
       // settles both once it knows which line the door serves.
       Fields f;
       f.UserName = "John Smith";
       f.Alias = "JSMITH";
       f.SecurityLevel = 20;
       f.MinutesAllowed = 55;
       f.AnsiGraphics = true;
       f.Node = 3;
       return f;
     }()},
    {"door32_local.sys", "door32.sys", "DOOR32", [] {
       Fields f;
       f.UserName = "John Smith";
       f.Alias = "JSMITH";
       // The rate from the file is kept although the port stays 0.
       f.BaudRate = 115200;
       f.SecurityLevel = 20;
       f.MinutesAllowed = 55;
       f.AnsiGraphics = false;
       f.Node = 3;
       return f;
     }()},
};

TEST_F(DropFileTest, EveryFormatFromItsFixtures) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.fixture);
    // Without the reset, a field that one reader fills and the next leaves alone would carry over.
    // It wipes DropFileDir too, so that is set again.
    Session().info = DoorInfo{};
    Session().info.DropFileDir = dir_.string() + "\\";
    // File names are looked up whatever their case, so a DOOR.SYS left from one case could be
    // found in place of the door.sys of the next.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    Place(c.fixture, c.diskName);
    // Checked before the fields, so that a reader which gave up shows its report and not just a
    // list of wrong values.
    EXPECT_EQ(Run(c.bbsType), "");
    EXPECT_EQ(Of(Session().info), c.want);
  }
}

struct ReportCase {
  const char* fixture;  // null: no file at all
  const char* diskName;
  const char* bbsType;
  // A function and not a string, because the temporary directory is known only at run time and
  // sits in the middle of the text.
  std::string (*message)(const std::string& dir);
};

TEST_F(DropFileTest, MissingAndUnreadableFilesAreReportedWithEachFormatsWords) {
  // The wording differs between formats and is compared exactly: the read error for GAP says
  // "Could not read from file:", the one for RBBS ends without an exclamation mark, and the one
  // for TRIBBS has it. PCB with no file at all names PCBOARD.SYS, not USERS. One damaged fixture
  // serves three formats, as it only has to fail as a number in each.
  const ReportCase cases[] = {
      {nullptr, "", "GAP", [](const std::string& d) { return " ERROR: " + d + "DOOR.SYS not found!"; }},
      {nullptr, "", "RBBS", [](const std::string& d) { return " ERROR: " + d + "DORINFO1.DEF not found!"; }},
      {nullptr, "", "WC", [](const std::string& d) { return " ERROR: " + d + "CALLINFO.BBS not found!"; }},
      {nullptr, "", "SF", [](const std::string& d) { return " ERROR: " + d + "SFDOORS.DAT not found!"; }},
      {nullptr, "", "WWIV", [](const std::string& d) { return " ERROR: " + d + "CHAIN.TXT not found!"; }},
      {nullptr, "", "TRIBBS", [](const std::string& d) { return " ERROR: " + d + "TRIBBS.SYS not found!"; }},
      {nullptr, "", "DOOR32", [](const std::string& d) { return " ERROR: " + d + "DOOR32.SYS not found!"; }},
      {nullptr, "", "PCB", [](const std::string& d) { return " ERROR: " + d + "PCBOARD.SYS not found!"; }},
      {"door_bad_number.sys", "door.sys", "GAP",
       [](const std::string& d) { return " ERROR: Could not read from file: " + d + "DOOR.SYS"; }},
      {"door_bad_number.sys", "dorinfo1.def", "RBBS",
       [](const std::string& d) { return " ERROR reading from file: " + d + "DORINFO1.DEF"; }},
      {"door_bad_number.sys", "tribbs.sys", "TRIBBS",
       [](const std::string& d) { return " ERROR reading from file: " + d + "TRIBBS.SYS!"; }},
  };
  for (const ReportCase& c : cases) {
    // An empty directory keeps the random temporary name out of the trace.
    SCOPED_TRACE(c.message(""));
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    if (c.fixture) Place(c.fixture, c.diskName);
    // The reports give the file name in capitals even where the file on disk is in lower case.
    EXPECT_EQ(Run(c.bbsType), c.message(MessageDir()));
  }
}

TEST_F(DropFileTest, ReportsNameTheDirectoryAsConfiguredJoinedWithASlash) {
  // Only the last backslash is replaced. A configured directory that already ends in a slash must
  // not get a second one, and a relative directory stays relative.
  const struct {
    const char* dropFileDir;  // as start-up leaves it: a backslash added
    const char* report;
  } cases[] = {
      {"/srv/Enigma/drop/node1\\", " ERROR: /srv/Enigma/drop/node1/DOOR.SYS not found!"},
      {"/srv/Enigma/drop/node1/\\", " ERROR: /srv/Enigma/drop/node1/DOOR.SYS not found!"},
      {"drop\\", " ERROR: drop/DOOR.SYS not found!"},
  };
  for (const auto& c : cases) {
    Session().info.DropFileDir = c.dropFileDir;
    EXPECT_EQ(Run("GAP"), c.report);
  }
}

// The door only reads its drop file: one it may not write is read all the
// same; what is there but cannot be read is said as it is, not as missing.
TEST_F(DropFileTest, AReadOnlyDropFileIsReadAndOneThatIsNoFileIsSaidSo) {
  Place("door.sys", "door.sys");
  fs::permissions(dir_ / "door.sys", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(DropFileExists(Session().info.DropFileDir + "DOOR.SYS"));
  EXPECT_EQ(Run("GAP"), "");
  EXPECT_FALSE(Session().info.UserName.empty());

  fs::remove(dir_ / "door.sys");
  fs::create_directory(dir_ / "door.sys");
  EXPECT_FALSE(DropFileExists(Session().info.DropFileDir + "door.sys"));
  EXPECT_EQ(Run("GAP"), " ERROR: " + MessageDir() + "DOOR.SYS: Is a directory!");
  fs::remove(dir_ / "door.sys");
  ASSERT_EQ(::mkfifo((dir_ / "door.sys").c_str(), 0644), 0);
  EXPECT_EQ(Run("GAP"), " ERROR: " + MessageDir() + "DOOR.SYS: " + FileErrorText(kNotRegularFile) + "!");
}

// A caller of blanks would be a player shown as nobody: no call starts.
TEST_F(DropFileTest, ADropFileWhoseNameIsBlankIsAStartUpError) {
  for (const char* name : {"", "   ", " \t "}) {
    SCOPED_TRACE(std::string("'") + name + "'");
    test::DoorSysCaller caller;
    caller.name = name;
    PlaceText("door.sys", test::DoorSysText(caller));
    EXPECT_EQ(Run("GAP"), " ERROR: " + MessageDir() + "DOOR.SYS names no caller: the user's name is blank!");
  }
  EXPECT_FALSE(NamesSomeone("\x01\x7F "));
  EXPECT_TRUE(NamesSomeone(" Al "));
}

TEST_F(DropFileTest, ATimeLeftBeyondSixteenBitsIsTheLongestNotANegativeOne) {
  const struct {
    const char* line19;  // minutes left in DOOR.SYS
    // The value is held at the upper limit of 16 bits. Plain truncation would make 32768 into
    // -32768 and 65536 into 0, which would leave a caller with unlimited time no time at all.
    // Ordinary negative values pass unchanged.
    std::int16_t minutes;
  } cases[] = {
      {"32767", 32767}, {"32768", 32767}, {"65535", 32767}, {"65536", 32767}, {"99999", 32767}, {"45", 45}, {"-5", -5},
  };
  std::string before;
  for (int line = 1; line < 19; ++line) before += std::string(line == 1 ? "COM1:" : "1") + "\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line19);
    DoorInfo info;
    ASSERT_TRUE(ParseDoorSys(before + c.line19 + "\r\nGR\r\n", info));
    EXPECT_EQ(info.MinutesAllowed, c.minutes);
  }
}

// A BBS that writes its drop files in UTF-8: the name is taken as UTF-8
// and kept in CP437, so it is cut at whole characters; a CP437 name (not
// well-formed UTF-8) stays as it is.
TEST_F(DropFileTest, AUtf8NameIsTakenAsCp437AndCutAtWholeCharacters) {
  // The two lengths lie on either side of the 30-character limit. 29 letters and an e acute are 31
  // bytes in UTF-8 but 30 characters in CP437, so the name is stored whole. With 30 letters the
  // accented one is the 31st and is dropped.
  const std::string a29(29, 'A'), a30(30, 'A');
  // The text is judged as a whole: in C3 A9 C3 the first two bytes alone would be a valid e acute,
  // but the stray last byte makes the entire name count as CP437. A well-formed character with no
  // CP437 equivalent becomes one question mark, however many bytes it had.
  const struct {
    std::string written;
    std::string name;   // as DoorInfo holds it
    std::string stored; // as the player file keeps it, 30 at most
  } cases[] = {
      {"\xCE\xA9mega", "\xEAmega", "\xEAmega"},                       // Omega
      {"Jos\xC3\xA9", "Jos\x82", "Jos\x82"},                          // e acute
      {a29 + "\xC3\xA9", a29 + "\x82", a29 + "\x82"},
      {a30 + "\xC3\xA9", a30 + "\x82", a30},                          // no half character
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??", "??"},                       // no CP437 for these
      {"Jos\x82", "Jos\x82", "Jos\x82"},                               // CP437 already
      {"\xC3\xA9\xC3", "\xC3\xA9\xC3", "\xC3\xA9\xC3"},              // not well-formed: CP437
      {"\xC0\xA9x", "\xC0\xA9x", "\xC0\xA9x"},                        // an overlong form is no UTF-8
      {"John Smith", "John Smith", "John Smith"},
  };
  std::string before;
  for (int line = 1; line < 10; ++line) before += std::string(line == 1 ? "COM1:" : "1") + "\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Session().info = DoorInfo{};
    Session().info.DropFileDir = dir_.string() + "\\";
    PlaceText("DOOR.SYS", before + c.written + "\r\n");
    EXPECT_EQ(Run("GAP"), "");
    EXPECT_EQ(Session().info.UserName, c.name);
    EXPECT_EQ(CleanPlayerName(Session().info.UserName), c.stored);
  }
}

TEST_F(DropFileTest, NumberFieldRules) {
  // Leading blanks and tabs are skipped, and a blank ends the number, so words may follow it but a
  // letter may not touch it. A level beyond 16 bits wraps, 70000 to 4464, unlike the minutes,
  // which stop at their maximum. A value too large for 32 bits is an error.
  struct {
    const char* line15;  // SecurityLevel of DOOR.SYS
    bool ok;
    std::int16_t level;
  } cases[] = {
      {"  \t 77", true, 77},     {"77 with words after", true, 77}, {"-5", true, -5},
      {"+12", true, 12},         {"70000", true, 70000 - 65536},    {"7x", false, 0},
      {"x", false, 0},           {"-", false, 0},                    {"99999999999", false, 0},
  };
  std::string before;
  for (int line = 1; line < 15; ++line) before += std::string(line == 1 ? "COM1:" : "1") + "\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line15);
    DoorInfo info;
    EXPECT_EQ(ParseDoorSys(before + c.line15 + "\r\n", info), c.ok);
    // After a failed parse the field is not looked at: nothing is promised about its content.
    if (c.ok) {
      EXPECT_EQ(info.SecurityLevel, c.level);
    }
  }
  // A number at the very end of the file is 0 without an error.
  DoorInfo info;
  // A value other than 0 shows that the reader really writes the 0 and does not merely leave the
  // field alone.
  info.SecurityLevel = 9;
  // The search for a number goes past blank lines, as in the fixture with the empty rate line.
  // Here it runs into the end of the file, which gives 0 and success.
  EXPECT_TRUE(ParseDoorSys(before + "  \r\n\r\n", info));
  EXPECT_EQ(info.SecurityLevel, 0);
}

TEST_F(DropFileTest, FourthCharacterAsPortNumber) {
  struct {
    const char* line1;
    std::int16_t port;
  } cases[] = {{"COM1:", 1}, {"COM1", 1}, {"COM4", 4}, {"COM0:", 0}, {"COM", 0}, {"COMX", 0}, {"", 0}};
  for (const auto& c : cases) {
    DoorInfo info;
    ParseDoorSys(std::string(c.line1) + "\r\n2400\r\n", info);
    EXPECT_EQ(info.ComPortNumber, c.port) << c.line1;
  }
}

class PcboardTest : public DropFileTest {};

// PCBoard is the format that needs two files: PCBOARD.SYS names the caller's record in USERS by
// number, and the fields are put together from both.
TEST_F(PcboardTest, RecordAndUserRecordFillTheFields) {
  Place("pcboard.sys", "PCBOARD.SYS");
  Place("users", "USERS");
  EXPECT_EQ(Run("PCB"), "");
  Fields want;
  want.UserName = want.Alias = "JOHN SMITH";
  want.Location = "SPRINGFIELD, IL";
  want.Phone = "217-555-1234";
  want.AnsiGraphics = true;
  want.ErrorCorrecting = true;
  want.BaudRate = 9600;
  want.MinutesAllowed = 45;
  want.Node = 3;
  want.ComPortNumber = 2;
  want.SecurityLevel = 77;
  EXPECT_EQ(Of(Session().info), want);
}

TEST_F(PcboardTest, AWordForTheRateGivesZero) {
  Place("pcboard_word_rate.sys", "pcboard.sys");
  Place("users", "users");
  EXPECT_EQ(Run("PCB"), "");
  // In DOOR.SYS a word in a number field makes the whole file unreadable. Here it just gives rate
  // 0, and the reader goes on to the user record, as the next two checks show.
  EXPECT_EQ(Session().info.BaudRate, 0);
  EXPECT_EQ(Session().info.Location, "NOWHERE");
  EXPECT_EQ(Session().info.SecurityLevel, 5);
}

TEST_F(PcboardTest, ErrorsNameTheFileAtFault) {
  const struct {
    const char* pcboard;
    bool users;
    // Used only when USERS is there. The last case leaves it out and expects the "not found" text,
    // which is worded differently.
    std::string tail;
  } cases[] = {
      {"pcboard_beyond.sys", true, "USERS!"},       // record 3 of a two-record file
      {"pcboard_short.sys", true, "PCBOARD.SYS!"},  // fewer than 128 bytes
      {"pcboard.sys", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcboard);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    Place(c.pcboard, "pcboard.sys");
    if (c.users) Place("users", "users");
    std::string want = c.users ? " ERROR reading from file: " + MessageDir() + c.tail
                               : " ERROR: " + MessageDir() + "USERS not found!";
    EXPECT_EQ(Run("PCB"), want);
  }
  // Record number 0 and negative ones are beyond the file too.
  Place("users", "users");
  for (int number : {0, -1}) {
    std::string record = Slurp(kFixtures / "pcboard.sys");
    // The user's record number is 16 bits at offsets 23 and 24, low byte first: -1 is stored as FF
    // FF. The rest of the record comes from the good fixture, so the number is the only thing at
    // fault. Records count from 1, hence 0 is refused too.
    record[23] = static_cast<char>(number & 0xFF);
    record[24] = static_cast<char>((number >> 8) & 0xFF);
    PlaceText("pcboard.sys", record);
    EXPECT_EQ(Run("PCB"), " ERROR reading from file: " + MessageDir() + "USERS!") << number;
  }
}

class CallerLineForCallTest : public DropFileTest {
 protected:
  // Everything but the kind keeps its default, so any other value in the result was put there by
  // CallerLineForDropFileCall.
  static CallerLineSpec Spec(CallerLineSpec::Kind kind) {
    CallerLineSpec spec;
    spec.kind = kind;
    return spec;
  }
};

TEST_F(CallerLineForCallTest, PortZeroOnAConfiguredLineIsCom1At38400) {
  // A port outside 1 to 4 becomes 1, since ComOpen ignores such numbers, and a rate of 0 becomes
  // 38400. Values that can be used stay, such as port 2 at 2400. Kind None clears both, even a
  // valid port 1 at 38400, which makes the call local.
  const struct {
    CallerLineSpec::Kind kind;
    std::int16_t port;
    std::int32_t rate;
    std::int16_t wantPort;
    std::int32_t wantRate;
  } cases[] = {
      {CallerLineSpec::Kind::Stdio, 0, 0, 1, 38400},       {CallerLineSpec::Kind::Descriptor, 7, 0, 1, 38400},
      {CallerLineSpec::Kind::Tcp, -16, 9600, 1, 9600},     {CallerLineSpec::Kind::SerialDevice, 2, 2400, 2, 2400},
      {CallerLineSpec::Kind::None, 1, 38400, 0, 0},        {CallerLineSpec::Kind::None, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Session().info.ComPortNumber = c.port;
    Session().info.BaudRate = c.rate;
    // Does two things: returns the line to serve, and rewrites port and rate in the session.
    CallerLineSpec spec = CallerLineForDropFileCall(Spec(c.kind));
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(Session().info.ComPortNumber, c.wantPort);
    EXPECT_EQ(Session().info.BaudRate, c.wantRate);
  }
}

TEST_F(CallerLineForCallTest, Door32DescriptorThatIsOpenWinsOverLineThree) {
  int fds[2];
  // A socket pair supplies a descriptor that is truly open. The assertion keeps the test from
  // using fds uninitialised.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  for (int commType : {1, 2}) {
    std::string file = std::to_string(commType) + "\r\n" + std::to_string(fds[1]) +
                       "\r\n0\r\nBBS\r\n1\r\nJohn Smith\r\nJS\r\n10\r\n30\r\n1\r\n1\r\n";
    PlaceText("door32.sys", file);
    // Has to come before the next call, which picks up the comm type and descriptor read here.
    EXPECT_EQ(Run("DOOR32"), "");
    CallerLineSpec spec = CallerLineForDropFileCall(Spec(CallerLineSpec::Kind::None));  // even with LOCAL
    EXPECT_EQ(spec.kind, CallerLineSpec::Kind::Descriptor);
    EXPECT_EQ(spec.descriptor, fds[1]);
    // Comm types 1 and 2 both use the descriptor; for a socket, only type 2 adds telnet.
    EXPECT_EQ(spec.telnet, commType == 2);
    EXPECT_EQ(Session().info.BaudRate, 38400);
    EXPECT_EQ(Session().info.ComPortNumber, 1);
  }
  close(fds[0]);
  close(fds[1]);
  // A descriptor that is not open (or comm type 0) leaves line 3's line.
  for (const char* head : {"2\r\n-1\r\n", "0\r\n0\r\n", "2\r\n999\r\n"}) {
    PlaceText("door32.sys", std::string(head) + "0\r\nBBS\r\n1\r\nJohn Smith\r\n");
    EXPECT_EQ(Run("DOOR32"), "");
    EXPECT_EQ(CallerLineForDropFileCall(Spec(CallerLineSpec::Kind::Tcp)).kind, CallerLineSpec::Kind::Tcp) << head;
  }
}

// Drop files as the BBSes write them for a native door on Linux (from each
// BBS's drop-file writer), each read to the caller it describes and the
// line the door then serves.
struct BbsWrittenCase {
  const char* bbs;
  const char* diskName;
  const char* bbsType;
  std::string content;
  Fields want;
  CallerLineSpec::Kind line;  // with STDIO on line 3
};

// Puts the line end after the last line as well, so results can be joined, as WwivChainTxt does
// with two kinds of line end.
std::string Lines(std::initializer_list<const char*> lines, const char* end) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + end;
  return text;
}

// WWIV 5.9's chain.txt: LF after the fields it writes with Write(), CR LF
// after the rate, the gold and the seconds left written with a fraction.
std::string WwivChainTxt(const char* rateLine) {
  return Lines({"1", "SYSOP", "Sam Sysop", "", "35", "M", "      0.00", "12/24/26", "80", "25", "255", "1", "1", "1",
                "1", "   15288.00", "/opt/wwiv/gfiles/", "/opt/wwiv/data/", "261224.log"},
               "\n") +
         rateLine + "\r\n" + Lines({"1", "My WWIV BBS", "Sam Sysop", "81000", "554", "0", "0", "0", "0", "8N1", "38400", "1", "N", "N", "N", "0", "0"}, "\n");
}

TEST_F(CallerLineForCallTest, EachBbsDropFileAsItWritesIt) {
  Fields wwiv;
  wwiv.Alias = "SYSOP";
  wwiv.UserName = "Sam Sysop";
  wwiv.SecurityLevel = 255;
  wwiv.AnsiGraphics = true;
  // 15,288 seconds are 254.8 minutes, and the part of a minute is dropped.
  wwiv.MinutesAllowed = 254;  // 15,288 seconds
  wwiv.BaudRate = 38400;
  wwiv.ComPortNumber = 1;
  wwiv.Node = 1;

  Fields wwivLocal = wwiv;  // "KB": the sysop at WWIV's console, rate 0 served as 38,400

  Fields wwivDoor32;
  wwivDoor32.UserName = "Sam Sysop";
  wwivDoor32.Alias = "SYSOP";
  wwivDoor32.SecurityLevel = 255;
  wwivDoor32.MinutesAllowed = 3600;  // WWIV writes seconds on the minutes line
  wwivDoor32.AnsiGraphics = true;
  wwivDoor32.BaudRate = 38400;
  // DOOR32.SYS has no field for a port. The 1 comes from CallerLineForDropFileCall, as it does for
  // the other DOOR32.SYS records here.
  wwivDoor32.ComPortNumber = 1;
  wwivDoor32.Node = 2;

  Fields enigma;
  enigma.UserName = "Erin Caller";
  enigma.Alias = "erin";
  enigma.SecurityLevel = 30;
  enigma.MinutesAllowed = 546;
  enigma.AnsiGraphics = true;
  enigma.BaudRate = 115200;
  enigma.ComPortNumber = 1;
  enigma.Node = 3;

  // Starts as a copy, so alias, level, graphics, port and node are expected to be the same from
  // both of ENiGMA's files.
  Fields enigmaDoorSys = enigma;
  enigmaDoorSys.UserName = "Erin Caller";
  enigmaDoorSys.Location = "Anywhere";
  enigmaDoorSys.Phone = "123-456-7890";
  enigmaDoorSys.MinutesAllowed = 256;
  enigmaDoorSys.BaudRate = 57600;
  enigmaDoorSys.ErrorCorrecting = true;

  Fields synchronet;
  synchronet.UserName = "Sam Sysop";
  synchronet.Alias = "Sysop";
  synchronet.SecurityLevel = 90;
  synchronet.MinutesAllowed = 240;
  synchronet.AnsiGraphics = true;
  synchronet.BaudRate = 38400;
  synchronet.ComPortNumber = 1;
  synchronet.Node = 4;

  const std::string enigmaDoorSysText =
      Lines({"COM1:", "57600", "8", "3", "57600", "Y", "Y", "Y", "Y", "Erin Caller", "Anywhere", "123-456-7890",
             "123-456-7890", "NOPE", "30", "7", "12/24/26", "15360", "256", "GR", "25", "N", "1,2,3,4,5,6,7", "1",
             "01/01/99", "1", "Z", "0", "0", "0", "999999", "01/01/90", "X:\\MAIN\\", "X:\\GEN\\", "sysop", "erin",
             "00:05", "Y", "Y", "Y", "7", "256", "07/07/90", "10:00", "10:00", "9999", "0", "0", "0", "None", "0", "0"},
            "\r\n");

  const BbsWrittenCase cases[] = {
      {"WWIV 5.9 chain.txt", "chain.txt", "WWIV", WwivChainTxt("38400"), wwiv, CallerLineSpec::Kind::Stdio},
      {"WWIV 5.9 chain.txt, local", "chain.txt", "WWIV", WwivChainTxt("KB"), wwivLocal, CallerLineSpec::Kind::Stdio},
      // Comm type 0 with the BBS's own socket number: the door stays on line 3.
      {"WWIV 5.9 door32.sys", "door32.sys", "DOOR32",
       Lines({"0", "5", "38400", "WWIV 5.9.0.3700", "1", "Sam Sysop", "SYSOP", "255", "3600", "1", "2"}, "\n"), wwivDoor32,
       CallerLineSpec::Kind::Stdio},
      // Lower-case name, comm type 2 with handle -1.
      {"ENiGMA door32.sys", "door32.sys", "DOOR32",
       Lines({"2", "-1", "115200", "My ENiGMA BBS", "7", "Erin Caller", "erin", "30", "546", "1", "3"}, "\r\n"), enigma,
       CallerLineSpec::Kind::Stdio},
      {"ENiGMA DOOR.SYS", "DOOR.SYS", "GAP", enigmaDoorSysText, enigmaDoorSys, CallerLineSpec::Kind::Stdio},
      // Standard I/O: comm type 0, handle -1, LF line ends.
      {"Synchronet DOOR32.SYS", "DOOR32.SYS", "DOOR32",
       Lines({"0", "-1", "38400", "Synchronet BBS for Linux Version 3.20a", "1", "Sam Sysop", "Sysop", "90", "240", "1",
              "4"},
             "\n"),
       synchronet, CallerLineSpec::Kind::Stdio},
  };
  for (const BbsWrittenCase& c : cases) {
    SCOPED_TRACE(c.bbs);
    Session().info = DoorInfo{};
    Session().info.DropFileDir = dir_.string() + "\\";
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    PlaceText(c.diskName, c.content);
    // An assertion, because after a failed read the session would hold no caller worth comparing.
    ASSERT_EQ(Run(c.bbsType), "");
    const CallerLineSpec spec = CallerLineForDropFileCall(Spec(CallerLineSpec::Kind::Stdio));
    EXPECT_EQ(spec.kind, c.line);
    // Compared only after the line has been chosen, since the expected records hold the port and
    // rate as that step leaves them. WWIV's "KB", for example, reaches 38400 only there.
    EXPECT_EQ(Of(Session().info), c.want);
  }
}

// Mystic on Linux runs the door on its own pseudo-terminal, names it as
// handle 0 with comm type 2, and has taken the telnet off already: the
// door serves that terminal without telnet of its own.
TEST_F(CallerLineForCallTest, ATerminalNamedWithCommTypeTwoGetsNoTelnet) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The terminal side can be opened only after grantpt and unlockpt have been called on the
  // master.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // The string behind c_str() lives until the end of this statement, and Lines has copied it by
  // then.
  PlaceText("door32.sys", Lines({"2", std::to_string(terminal).c_str(), "38400", "Mystic 1.12 A48", "1", "Sam Sysop",
                                 "Sysop", "255", "60", "1", "1"},
                                "\n"));
  EXPECT_EQ(Run("DOOR32"), "");
  CallerLineSpec spec = CallerLineForDropFileCall(Spec(CallerLineSpec::Kind::Stdio));
  EXPECT_EQ(spec.kind, CallerLineSpec::Kind::Descriptor);
  EXPECT_EQ(spec.descriptor, terminal);
  // The socket test gets telnet for the same comm type 2, so the choice also depends on the
  // descriptor being a terminal. A second telnet layer would treat plain bytes of the caller as
  // telnet commands.
  EXPECT_FALSE(spec.telnet);
  close(terminal);
  close(master);
}

TEST_F(DropFileTest, TimeFieldsTakeTheWholePartOfAFraction) {
  // The fraction is cut off towards zero, so 45.99 gives 45 and -5.5 gives -5. Digits are needed
  // before the point but not after it, and a second point or a letter makes the field unreadable.
  const struct {
    const char* line19;  // minutes left in DOOR.SYS
    bool ok;
    std::int16_t minutes;
  } cases[] = {
      {"45.00", true, 45}, {"45.99", true, 45}, {"45.", true, 45}, {"-5.5", true, -5}, {"45.0x", false, 0},
      {".5", false, 0},    {"45..0", false, 0}, {"4.5.0", false, 0},
  };
  std::string before;
  for (int line = 1; line < 19; ++line) before += std::string(line == 1 ? "COM1:" : "1") + "\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line19);
    DoorInfo info;
    EXPECT_EQ(ParseDoorSys(before + c.line19 + "\r\nGR\r\n", info), c.ok);
    if (c.ok) {
      EXPECT_EQ(info.MinutesAllowed, c.minutes);
      EXPECT_TRUE(info.AnsiGraphics);
    }
  }
  // Every other number stays whole: a fraction in the security level, or
  // in CHAIN.TXT's rate, is a damaged file.
  DoorInfo info;
  EXPECT_FALSE(ParseDoorSys(before.substr(0, before.size() - 4 * 3) + "100.0\r\n", info));
  EXPECT_FALSE(ParseChainTxt(WwivChainTxt("38400.00"), info));
  // "KB" is accepted as the mark of a local logon only when it is the whole word.
  EXPECT_FALSE(ParseChainTxt(WwivChainTxt("KBX"), info));
}

}  // namespace
}  // namespace fm
