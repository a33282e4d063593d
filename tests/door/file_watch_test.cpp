#include "storage/file_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/data_dir.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

void Append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

// Each way the file can change under the watch, by this process or any
// other: each is heard, and Settle takes what was heard as known.
TEST(FileChangeWatch, HearsEveryWayTheFileChanges) {
  test::TempDataDir dir;
  const std::string path = "data/players.dat";
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"written", [&] { Append(path, "more"); }},
      {"cut", [&] { fs::resize_file(path, 1); }},
      {"permissions", [&] { fs::permissions(path, fs::perms::owner_read, fs::perm_options::remove); }},
      {"replaced by a rename", [&] {
         Append("data/new.tmp", "new");
         fs::rename("data/new.tmp", path);
       }},
      {"deleted and made anew", [&] {
         fs::remove(path);
         Append(path, "again");
       }},
      {"made anew in another letter case", [&] {
         fs::remove(path);
         Append("data/PLAYERS.DAT", "upper");
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    fs::remove("data/PLAYERS.DAT");
    Append(path, "start");
    FileChangeWatch watch;
    if (!watch.Start(path)) GTEST_SKIP() << "this file system cannot be watched";
    Append("data/busy.$$$", "BUSY");  // another file in the directory changes nothing
    fs::remove("data/busy.$$$");
    EXPECT_FALSE(watch.Changed());
    change.make();
    EXPECT_TRUE(watch.Changed());
    EXPECT_TRUE(watch.Changed());  // until it is settled
  }
  FileChangeWatch watch;
  fs::remove("data/PLAYERS.DAT");
  Append(path, "x");
  ASSERT_TRUE(watch.Start(path));
  Append(path, "own write");
  watch.Settle();
  EXPECT_FALSE(watch.Changed());
  // Started again on the same file: what the earlier watch saw is gone.
  Append(path, "y");
  ASSERT_TRUE(watch.Start(path));
  EXPECT_FALSE(watch.Changed());
  watch.Stop();
  EXPECT_TRUE(watch.Changed());
}

TEST(FileChangeWatch, AnotherCurrentDirectoryIsAnotherFile) {
  test::TempDataDir first;
  Append("data/players.dat", "first");
  FileChangeWatch watch;
  if (!watch.Start("data/players.dat")) GTEST_SKIP() << "this file system cannot be watched";
  {
    test::TempDataDir second;
    Append("data/players.dat", "second");
    EXPECT_TRUE(watch.Changed());
  }
}

TEST(FileChangeWatch, AMissingFileCannotBeWatched) {
  test::TempDataDir dir;
  FileChangeWatch watch;
  EXPECT_FALSE(watch.Start("data/none.dat"));
  EXPECT_TRUE(watch.Changed());
}

// A file replaced twice can come back under the inode number it had (the
// file system hands a freed number out again): the watch on the first
// file ended with it, so a write to the new one would go unheard, and an
// own write settled meanwhile must not take the file for watched again.
TEST(FileChangeWatch, AWatchThatEndedWithItsFileIsNeverSettled) {
  test::TempDataDir dir;
  const std::string path = "data/players.dat";
  Append(path, "start");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const ino_t inode = st.st_ino;
  FileChangeWatch watch;
  if (!watch.Start(path)) GTEST_SKIP() << "this file system cannot be watched";
  bool reused = false;
  for (int round = 0; round < 50 && !reused; ++round) {
    Append("data/new.tmp", "replacement");
    fs::rename("data/new.tmp", path);
    reused = ::stat(path.c_str(), &st) == 0 && st.st_ino == inode;
  }
  if (!reused) GTEST_SKIP() << "this file system gives no inode number out again";
  EXPECT_TRUE(watch.Changed());
  watch.Settle();
  Append(path, "another node's write");
  EXPECT_TRUE(watch.Changed());
}

}  // namespace
}  // namespace fm
