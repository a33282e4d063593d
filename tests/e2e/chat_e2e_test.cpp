// The sysop's chat and shell end to end: the door runs as the BBS starts
// it, the sysop on a pseudo-terminal and the caller on a socket (FD:n),
// each screen read through a terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace fm {
namespace {

using test::PtySession;
using test::ScreenCell;
using test::SessionOptions;
using test::TempDir;
using test::VtermScreen;
namespace keys = test::keys;

using Clock = std::chrono::steady_clock;
constexpr int kTimeout = 15000;
constexpr const char* kCallerName = "Chat Tester";

// The cells of rows 1 to 23 and the cursor, as a terminal shows them.
struct Picture {
  std::vector<std::string> text;
  std::vector<int> attr;
  std::pair<int, int> cursor;
};

// Row 23 is given back up to column 78 only (the last cells of the
// window are not redrawn, so that nothing scrolls).
bool Compared(int column, int row) { return row < 23 || column <= 78; }

Picture Take(const VtermScreen& screen) {
  Picture picture;
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column) {
      ScreenCell cell = screen.CellAt(column, row);
      picture.text.push_back(cell.text);
      // A blank's foreground cannot be seen.
      picture.attr.push_back(cell.text == " " ? cell.PcBackground() << 4 : cell.PcAttr());
    }
  picture.cursor = screen.Cursor();
  return picture;
}

// The first difference, or empty when the pictures agree.
std::string Difference(const Picture& want, const Picture& got) {
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column) {
      if (!Compared(column, row)) continue;
      std::size_t i = static_cast<std::size_t>((row - 1) * 80 + column - 1);
      if (want.text[i] != got.text[i] || want.attr[i] != got.attr[i])
        return "cell " + std::to_string(column) + "," + std::to_string(row) + ": wanted '" + want.text[i] +
               "' colour " + std::to_string(want.attr[i]) + ", got '" + got.text[i] + "' colour " +
               std::to_string(got.attr[i]);
    }
  if (want.cursor != got.cursor)
    return "cursor: wanted " + std::to_string(want.cursor.first) + "," + std::to_string(want.cursor.second) +
           ", got " + std::to_string(got.cursor.first) + "," + std::to_string(got.cursor.second);
  return {};
}

class ChatEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    callerFd_ = pair[0];
    doorFd_ = pair[1];
    fcntl(callerFd_, F_SETFD, FD_CLOEXEC);
    fcntl(callerFd_, F_SETFL, O_NONBLOCK);

    dir_.Write("door.cfg", "GAP\n" + dir_.path() + "\nFD:" + std::to_string(doorFd_) + "\n\n0\n");
    std::string doorSys;
    for (int line = 1; line <= 40; ++line) {
      std::string field = "0";
      if (line == 1) field = "COM1:";
      if (line == 2) field = "38400";
      if (line == 10 || line == 36) field = kCallerName;
      if (line == 11) field = "Springfield";
      if (line == 15) field = "10";
      if (line == 19) field = "60";
      if (line == 20) field = "GR";
      doorSys += field + "\r\n";
    }
    dir_.Write("DOOR.SYS", doorSys);
    shellMarker_ = dir_.File("shell-ran");
    // The shell notes where it ran; it stays a moment when asked to.
    dir_.Write("shell.sh", "#!/bin/sh\npwd > '" + shellMarker_ + "'\n[ -f '" + dir_.File("slow") + "' ] && sleep 1\nexit 0\n");
    std::filesystem::permissions(dir_.File("shell.sh"), std::filesystem::perms::owner_all);

    caller_.SetAnswer([this](std::string_view answer) { SendFromCaller(answer); });
  }

  void TearDown() override {
    if (sysop_ && !sysop_->exitCode()) {
      sysop_->Send("\x1b[20~");  // F9
      if (!sysop_->WaitForExit(3000)) sysop_->Kill();
    }
    sysop_.reset();
    if (callerFd_ >= 0) close(callerFd_);
    if (doorFd_ >= 0) close(doorFd_);
  }

  // Starts the door and waits until it shows its first screen and waits
  // for a key.
  void StartDoor() {
    SessionOptions options;
    options.program = FM_BINARY;
    options.args = {dir_.File("door.cfg")};
    options.workingDirectory = dir_.path();
    options.env = {{"COMSPEC", comspec_.empty() ? dir_.File("shell.sh") : comspec_}};
    if (test::HaveFaketime()) options.faketime = "+0 x4";
    sysop_ = std::make_unique<PtySession>(options);
    ASSERT_TRUE(sysop_->started());
    close(doorFd_);
    doorFd_ = -1;
    ASSERT_TRUE(WaitBoth([&] { return sysop_->ScreenText(24).find(kCallerName) != std::string::npos && !callerBytes_.empty(); }))
        << sysop_->ScreenDump();
    WaitQuiet();
  }

  void SendFromCaller(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(callerFd_, bytes.data(), bytes.size());
      if (n <= 0) {
        pollfd p{callerFd_, POLLOUT, 0};
        if (poll(&p, 1, 100) < 0) return;
        continue;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void ReadCaller() {
    char buffer[8192];
    for (;;) {
      ssize_t n = read(callerFd_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::string_view got(buffer, static_cast<std::size_t>(n));
      callerBytes_.append(got);
      caller_.FeedCp437(got);
    }
  }

  // Takes in what both sides show until `condition` holds.
  bool WaitBoth(const std::function<bool()>& condition, int timeout = kTimeout) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      sysop_->Pump(0);
      ReadCaller();
      if (condition()) return true;
      if (Clock::now() > deadline || sysop_->exitCode()) return false;
      pollfd p{callerFd_, POLLIN, 0};
      poll(&p, 1, 10);
      sysop_->Pump(10);
    }
  }

  // Until neither side has shown anything new for a moment.
  void WaitQuiet() {
    std::size_t sysopSeen = 0, callerSeen = 0;
    auto quietSince = Clock::now();
    WaitBoth([&] {
      if (sysop_->output().size() != sysopSeen || callerBytes_.size() != callerSeen) {
        sysopSeen = sysop_->output().size();
        callerSeen = callerBytes_.size();
        quietSince = Clock::now();
      }
      return Clock::now() - quietSince > std::chrono::milliseconds(400);
    });
  }

  bool BothShow(std::string_view text, int row) {
    std::string wanted(text);
    return sysop_->ScreenText(row).find(wanted) != std::string::npos &&
           caller_.RowText(row).find(wanted) != std::string::npos;
  }

  // Waits until both screens are back to the pictures; the difference
  // that remains when they are not.
  std::string WaitRestored(const Picture& sysopBefore, const Picture& callerBefore) {
    WaitBoth([&] {
      return Difference(sysopBefore, Take(sysop_->screen())).empty() &&
             Difference(callerBefore, Take(caller_)).empty();
    });
    std::string sysop = Difference(sysopBefore, Take(sysop_->screen()));
    std::string caller = Difference(callerBefore, Take(caller_));
    if (sysop.empty() && caller.empty()) return {};
    return "sysop: " + sysop + "\ncaller: " + caller + "\n" + sysop_->ScreenDump() + "---\n" + caller_.Text();
  }

  TempDir dir_;
  int callerFd_ = -1;
  int doorFd_ = -1;
  std::string shellMarker_;
  std::string comspec_;  // the shell.sh above when empty
  std::unique_ptr<PtySession> sysop_;
  VtermScreen caller_;
  std::string callerBytes_;
};

TEST_F(ChatEndToEnd, F10ChatsOnBothScreensAndEscRestoresThem) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  Picture sysopBefore = Take(sysop_->screen());
  Picture callerBefore = Take(caller_);

  sysop_->Send(keys::kF10);
  ASSERT_TRUE(WaitBoth([&] { return BothShow("[ Chat Mode ]", 11); })) << sysop_->ScreenDump() << caller_.Text();
  // The frame says how the chat ends, to the sysop and to the caller.
  ASSERT_TRUE(WaitBoth([&] { return BothShow("[ Sysop: Esc ends the chat ]", 11); }))
      << sysop_->ScreenDump() << caller_.Text();

  sysop_->Send("Hello from the sysop");
  ASSERT_TRUE(WaitBoth([&] { return BothShow("Hello from the sysop", 1); })) << sysop_->ScreenDump() << caller_.Text();
  SendFromCaller("Hi from the caller");
  ASSERT_TRUE(WaitBoth([&] { return BothShow("Hi from the caller", 12); })) << sysop_->ScreenDump() << caller_.Text();
  sysop_->Send("\r second line");
  ASSERT_TRUE(WaitBoth([&] { return BothShow(" second line", 2); })) << sysop_->ScreenDump() << caller_.Text();
  EXPECT_EQ(sysop_->CellAt(1, 1).PcForeground(), 15);
  EXPECT_EQ(caller_.CellAt(1, 12).PcForeground(), 11);

  // The caller's ESC does not end the chat. It goes back to the caller's
  // terminal too, which takes it and the next byte as a sequence.
  SendFromCaller("\x1b");
  SendFromCaller("x");
  SendFromCaller(" still here");
  ASSERT_TRUE(WaitBoth([&] { return BothShow(" still here", 12); })) << sysop_->ScreenDump() << caller_.Text();
  EXPECT_NE(sysop_->ScreenText(12).find("\u2190x still here"), std::string::npos) << sysop_->ScreenText(12);
  WaitQuiet();
  EXPECT_TRUE(BothShow("[ Chat Mode ]", 11));

  sysop_->Send(keys::kEsc);
  std::string difference = WaitRestored(sysopBefore, callerBefore);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST_F(ChatEndToEnd, AltDRunsTheShellAndRestoresBothScreens) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  Picture sysopBefore = Take(sysop_->screen());
  Picture callerBefore = Take(caller_);

  sysop_->Send(keys::kAltD);
  ASSERT_TRUE(WaitBoth([&] { return callerBytes_.find("Your sysop has dropped to DOS.....") != std::string::npos; }))
      << caller_.Text();
  ASSERT_TRUE(WaitBoth([&] { return std::filesystem::exists(shellMarker_); }));
  std::string difference = WaitRestored(sysopBefore, callerBefore);
  EXPECT_TRUE(difference.empty()) << difference;
  // The shell ran in the door's directory.
  EXPECT_EQ(std::filesystem::path(dir_.Read("shell-ran").substr(0, dir_.Read("shell-ran").find('\n'))),
            std::filesystem::canonical(dir_.path()));
}

// The notice names the word a Linux shell takes: the sysop types what it
// says and is back in the door.
TEST_F(ChatEndToEnd, TheShellNoticeNamesTheWordTheShellTakes) {
  comspec_ = "/bin/sh";
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  Picture sysopBefore = Take(sysop_->screen());
  Picture callerBefore = Take(caller_);

  sysop_->Send(keys::kAltD);
  ASSERT_TRUE(WaitBoth([&] { return sysop_->output().find("Type exit to return to the door") != std::string::npos; }))
      << sysop_->ScreenDump();
  EXPECT_EQ(sysop_->output().find("EXIT"), std::string::npos);
  WaitQuiet();
  sysop_->Send("exit\r");
  std::string difference = WaitRestored(sysopBefore, callerBefore);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST_F(ChatEndToEnd, ShellFromInsideTheChatGivesBackTheChatThenTheGame) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  Picture sysopBefore = Take(sysop_->screen());
  Picture callerBefore = Take(caller_);

  sysop_->Send(keys::kF10);
  ASSERT_TRUE(WaitBoth([&] { return BothShow("[ Chat Mode ]", 11); }));
  sysop_->Send("before the shell");
  ASSERT_TRUE(WaitBoth([&] { return BothShow("before the shell", 1); }));
  WaitQuiet();
  Picture sysopChat = Take(sysop_->screen());
  Picture callerChat = Take(caller_);

  sysop_->Send(keys::kAltD);
  ASSERT_TRUE(WaitBoth([&] { return std::filesystem::exists(shellMarker_); }));
  std::string difference = WaitRestored(sysopChat, callerChat);
  EXPECT_TRUE(difference.empty()) << difference;

  sysop_->Send(keys::kEsc);
  difference = WaitRestored(sysopBefore, callerBefore);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST_F(ChatEndToEnd, WhatTheCallerTypesDuringTheShellIsReadAfterIt) {
  dir_.Write("slow", "");
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  sysop_->Send(keys::kF10);
  ASSERT_TRUE(WaitBoth([&] { return BothShow("[ Chat Mode ]", 11); }));
  sysop_->Send(keys::kAltD);
  ASSERT_TRUE(WaitBoth([&] { return std::filesystem::exists(shellMarker_); }));
  SendFromCaller("typed meanwhile");
  ASSERT_TRUE(WaitBoth([&] { return BothShow("typed meanwhile", 12); })) << sysop_->ScreenDump() << caller_.Text();
  EXPECT_TRUE(BothShow("[ Chat Mode ]", 11));
}

TEST_F(ChatEndToEnd, CallerSendingTheBytesOfF10OrAltDGetsNeither) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  SendFromCaller(keys::kF10);
  SendFromCaller(keys::kAltD);
  WaitQuiet();
  WaitBoth([] { return false; }, 1000);
  EXPECT_EQ(sysop_->ScreenDump().find("Chat Mode"), std::string::npos) << sysop_->ScreenDump();
  EXPECT_EQ(callerBytes_.find("Chat Mode"), std::string::npos);
  EXPECT_EQ(callerBytes_.find("Your sysop has dropped to DOS"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(shellMarker_));
}

}  // namespace
}  // namespace fm
