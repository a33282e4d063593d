// A fresh fake platform and door state for each test of the door runtime.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "door/chat.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "door/platform/fake_platform.h"

namespace fm::test {

class DoorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&platform);
    ResetDoorOutput();
    ResetDoorInput();
    ResetDoorChat();
    doorInfo = DoorInfo{};
    platform.Screen().SetWindow(1, 1, kScreenColumns, 23);
    SetDoorStartTime(platform.Now().SecondsSinceMidnight());
  }
  void TearDown() override {
    ComClose();
    SetPlatform(nullptr);
    doorInfo = DoorInfo{};
  }

  // A caller on COM1 at `rate` bit/s.
  void ConnectCaller(std::int32_t rate = 38400) {
    platform.ConnectLine();
    doorInfo.ComPortNumber = 1;
    ComOpen(1);
    doorInfo.BaudRate = rate;
  }
  // What the caller has received so far.
  std::string Sent() {
    platform.Flush();
    return platform.line.sent;
  }
  void ClearSent() {
    platform.Flush();
    platform.line.sent.clear();
  }

  Console& screen() { return platform.Screen(); }
  // A screen row's characters, trailing blanks left off.
  std::string Row(int row, int first = 1, int last = kScreenColumns) {
    std::string text;
    for (int column = first; column <= last; ++column)
      text.push_back(static_cast<char>(screen().At(column, row).character));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // Runs `body`; gives the program end it raised, if any.
  static std::optional<ProgramEnd> EndOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramEnd& end) {
      return end;
    }
    return std::nullopt;
  }

  long Seconds() const { return platform.clockMilliseconds / 1000; }

  FakePlatform platform;
};

}  // namespace fm::test
