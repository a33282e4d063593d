#include "storage/backup_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/data_dir.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTree, RemovesFoldersWithinAndFilesButNotWhatALinkPointsTo) {
  test::TempDataDir dir;
  fs::create_directories("data/backup/old/deeper/deepest");
  test::WriteBytes("data/backup/old/FltMRLIN.Dat", {1, 2, 3});
  test::WriteBytes("data/backup/old/deeper/deepest/x", {4});
  test::WriteBytes("data/FltMRLIN.Dat", {9});
  fs::create_directory_symlink(fs::absolute("data"), "data/backup/old/deeper/to-data");
  fs::create_symlink(fs::absolute("data/FltMRLIN.Dat"), "data/backup/old/to-players");

  EXPECT_EQ(RemoveTree("data/backup/old"), 0);

  EXPECT_FALSE(fs::exists(fs::symlink_status("data/backup/old")));
  EXPECT_TRUE(fs::exists("data/backup"));
  EXPECT_EQ(test::FileBytes("data/FltMRLIN.Dat"), (std::vector<std::uint8_t>{9}));
}

TEST(RemoveTree, AMissingPathIsNothingToDoAndAFileOrLinkGoesAlone) {
  test::TempDataDir dir;
  EXPECT_EQ(RemoveTree("data/none"), 0);
  test::WriteBytes("data/file", {1});
  EXPECT_EQ(RemoveTree("data/file"), 0);
  EXPECT_FALSE(fs::exists("data/file"));
  fs::create_directory("data/kept");
  fs::create_directory_symlink(fs::absolute("data/kept"), "data/link");
  EXPECT_EQ(RemoveTree("data/link"), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status("data/link")));
  EXPECT_TRUE(fs::is_directory("data/kept"));
}

TEST(SubdirectoriesOldestFirst, OnlyFoldersOfThePrefixOldestFirstThenByName) {
  test::TempDataDir dir;
  const auto now = fs::file_time_type::clock::now();
  for (const char* name : {"rollover-b", "rollover-a", "rollover-c", "other"}) fs::create_directory(fs::path("data") / name);
  test::WriteBytes("data/rollover-file", {1});
  fs::last_write_time("data/rollover-c", now - std::chrono::hours(48));
  fs::last_write_time("data/rollover-a", now - std::chrono::hours(1));
  fs::last_write_time("data/rollover-b", now - std::chrono::hours(1));

  EXPECT_EQ(SubdirectoriesOldestFirst("data", "rollover-"),
            (std::vector<std::string>{"data/rollover-c", "data/rollover-a", "data/rollover-b"}));
  EXPECT_EQ(SubdirectoriesOldestFirst("data/", "rollover-").front(), "data/rollover-c");
  EXPECT_TRUE(SubdirectoriesOldestFirst("missing", "rollover-").empty());
}

}  // namespace
}  // namespace fm
