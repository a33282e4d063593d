// DOS file names on this system, and the file tests of start-up.
#include "storage/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/file_checks.h"
#include "datafiles/node_lock.h"
#include "datafiles/store.h"
#include "door/door.h"
#include "support/data_dir.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("data");
    Touch("data/FLTMRLIN.DAT");
    Touch("door.sys");
    fs::create_directory("BBS");
    fs::create_directory("BBS/Node1");
    Touch("BBS/Node1/DORINFO1.DEF");
  }
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
  test::TempDataDir dir{false};
  DataStore store;
};

TEST_F(DosNames, ResolveWhateverTheLetterCase) {
  struct Case {
    const char* dos;
    const char* path;
  };
  const Case cases[] = {
      {"data\\FltMRLIN.Dat", "data/FLTMRLIN.DAT"},
      {"DATA\\fltmrlin.dat", "data/FLTMRLIN.DAT"},
      {"DOOR.SYS", "door.sys"},
      {"door.sys", "door.sys"},
      {"bbs\\node1\\dorinfo1.def", "BBS/Node1/DORINFO1.DEF"},
      {".\\BBS\\NODE1\\", "./BBS/Node1/"},
      {"data", "data"},
      // Names that do not exist stay as written, with '/' separators.
      {"data\\HighScor.Dat", "data/HighScor.Dat"},
      {"nodir\\DOOR.SYS", "nodir/DOOR.SYS"},
      {"data/busy.$$$", "data/busy.$$$"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosPath(c.dos), c.path) << c.dos;
}

// A store's names are looked up in its folder, which is taken as written.
TEST_F(DosNames, NamesInAFolderResolveBelowIt) {
  struct Case {
    const char* folder;
    const char* dos;
    const char* path;
  };
  const Case cases[] = {
      {"data", "FltMRLIN.Dat", "data/FLTMRLIN.DAT"},
      {"data/", "fltmrlin.dat", "data/FLTMRLIN.DAT"},
      {"BBS", "node1\\dorinfo1.def", "BBS/Node1/DORINFO1.DEF"},
      {".", "DOOR.SYS", "door.sys"},
      {"", "DATA", "data"},
      {"data", "HighScor.Dat", "data/HighScor.Dat"},  // absent: as written
      {"data", "/nowhere/X", "/nowhere/X"},           // absolute: the folder has no part
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosPath(c.dos, c.folder), c.path) << c.folder << " " << c.dos;
}

// The name last found stays found while it is there, and only then.
TEST_F(DosNames, ACacheGivesTheNameLastFoundWhileItIsThere) {
  const DosNameCache cache;
  EXPECT_EQ(ResolveDosPath("bbs\\node1\\dorinfo1.def", {}, &cache), "BBS/Node1/DORINFO1.DEF");
  std::string kept;
  ASSERT_TRUE(cache.Find("bbs/node1/dorinfo1.def", kept));
  EXPECT_EQ(kept, "BBS/Node1/DORINFO1.DEF");
  fs::rename("BBS/Node1/DORINFO1.DEF", "BBS/Node1/dorinfo1.DEF");
  EXPECT_EQ(ResolveDosPath("bbs\\node1\\dorinfo1.def", {}, &cache), "BBS/Node1/dorinfo1.DEF");
}

TEST_F(DosNames, AbsolutePathsResolveBelowTheRoot) {
  const std::string base = fs::current_path().string();
  EXPECT_EQ(ResolveDosPath(base + "\\DATA\\FltMrlin.dat"), base + "/data/FLTMRLIN.DAT");
}

TEST_F(DosNames, FileTestsOfStartUp) {
  EXPECT_TRUE(FileExists("data"));  // a directory counts
  EXPECT_TRUE(FileExists("DOOR.SYS"));
  EXPECT_FALSE(FileExists("nothing.here"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists("DATA"));
  EXPECT_FALSE(DirectoryExists("door.sys"));
  EXPECT_FALSE(DirectoryExists(""));
  // Only the first 67 characters of a directory name count.
  std::string longName = "data/";
  while (longName.size() < 67) longName += "./";
  EXPECT_TRUE(DirectoryExists(longName + "missing"));

  DeleteIfExists("data\\fltmrlin.dat");
  EXPECT_FALSE(fs::exists("data/FLTMRLIN.DAT"));
  EXPECT_NO_THROW(DeleteIfExists("data\\fltmrlin.dat"));  // already gone: nothing to do
}

TEST_F(DosNames, AFailedDeletionIsARunTimeError) {
  fs::create_directory("data/sub");
  Touch("data/sub/keep");
  try {
    DeleteIfExists("data\\sub");  // a directory cannot be deleted as a file
    FAIL() << "no run-time error";
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(end.runTimeError);
    EXPECT_NE(end.exitCode, 0);
  }
}

TEST_F(DosNames, ReleaseNodeLockDeletesALeftoverLockFile) {
  Touch("data/busy.$$$");
  ReleaseNodeLock(store);
  EXPECT_FALSE(fs::exists("data/busy.$$$"));
  EXPECT_NO_THROW(ReleaseNodeLock(store));
}

TEST(RunTimeErrors, ErrnoGivesTheDosNumber) {
  EXPECT_EQ(RunTimeErrorFromErrno(ENOENT), 2);
  EXPECT_EQ(RunTimeErrorFromErrno(ENOTDIR), 3);
  EXPECT_EQ(RunTimeErrorFromErrno(EACCES), 5);
  EXPECT_EQ(RunTimeErrorFromErrno(EPERM), 5);
  EXPECT_EQ(RunTimeErrorFromErrno(ENOSPC), 101);
  EXPECT_EQ(RunTimeErrorFromErrno(EIO), 101);
  EXPECT_EQ(RunTimeErrorFromErrno(EBADF), 103);
  EXPECT_EQ(RunTimeErrorFromErrno(EROFS), 150);
}

}  // namespace
}  // namespace fm
