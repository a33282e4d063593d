// The real program while the machine's wall clock jumps in the middle of a
// call (libfaketime's preload reading its offset from a file at every
// look, the steady clock left alone): the call's minutes do not follow.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "datafiles/records.h"
#include "datafiles/rules.h"
#include "support/door_sys.h"
#include "support/pty_session.h"

namespace fm {
namespace {

using test::PtySession;
using test::SessionOptions;
using test::TempDir;

constexpr int kTimeout = 30000;

#if defined(__x86_64__)
constexpr const char* kFaketimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
#elif defined(__aarch64__)
constexpr const char* kFaketimeLibrary = "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1";
#else
constexpr const char* kFaketimeLibrary = "";
#endif

// A remote caller on standard input and output; the wall clock's offset
// is whatever the file "offset" says at each look.
SessionOptions CallerUnderAJumpingClock(const TempDir& dir) {
  dir.Write("game.cfg", "GAP\r\ndrop\r\nSTDIO\r\n\r\n0\r\n");
  dir.Write("drop/DOOR.SYS", test::DoorSysText({.name = "Clock Watcher", .node = "1", .security = 10}));
  dir.Write("data/.keep", "");
  dir.Write("offset", "+0");
  SessionOptions options;
  options.program = FM_BINARY;
  options.args = {"game.cfg"};
  options.workingDirectory = dir.path();
  options.env = {{"LD_PRELOAD", kFaketimeLibrary},
                 {"FAKETIME_TIMESTAMP_FILE", dir.File("offset")},
                 {"FAKETIME_NO_CACHE", "1"},
                 {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                 {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  return options;
}

std::int16_t StoredMinutesLeft(const TempDir& dir) {
  const std::string bytes = dir.Read("data/FltMRLIN.Dat");
  std::array<std::uint8_t, kPlayerRecordSize> record{};
  if (bytes.size() < kPlayerRecordSize) return -9999;
  std::copy_n(bytes.begin(), kPlayerRecordSize, record.begin());
  return PlayerRecord::Decode(record).MinutesLeft;
}

TEST(WallClockJump, LeavesTheCallsMinutesAlone) {
  if (!std::filesystem::exists(kFaketimeLibrary)) GTEST_SKIP() << "needs libfaketime";
  const struct {
    const char* name;
    const char* offset;
  } jumps[] = {
      {"daylight saving ends", "-3600"},
      {"daylight saving begins", "+3600"},
      {"an NTP step", "-90"},
  };
  for (const auto& jump : jumps) {
    SCOPED_TRACE(jump.name);
    TempDir dir;
    PtySession session(CallerUnderAJumpingClock(dir));
    ASSERT_TRUE(session.WaitForText("PAUSE", kTimeout)) << session.ScreenDump();
    session.Send(" ");
    ASSERT_TRUE(session.WaitForText("Play Marlin", kTimeout)) << session.ScreenDump();
    dir.Write("offset", jump.offset);
    // A key the menu ignores: a wait with the wall clock moved.
    session.Send("Z");
    session.Pump(1500);
    EXPECT_EQ(session.output().find("time has expired"), std::string::npos) << session.ScreenDump();
    session.Send("Q");
    ASSERT_TRUE(session.WaitForText("Quit to BBS", kTimeout)) << session.ScreenDump();
    session.Send("Q");
    EXPECT_EQ(session.WaitForExit(kTimeout), 0);
    const std::int16_t left = StoredMinutesLeft(dir);
    EXPECT_GE(left, kDailyMinutes - 1);
    EXPECT_LE(left, kDailyMinutes);
  }
}

}  // namespace
}  // namespace fm
