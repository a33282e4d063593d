// The base of every test fixture that runs on the fake platform: the
// platform and a fresh door session installed, a store of the test's own
// for the data files (with the door's ways: its lock wait and its log), and
// the screen-row helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "datafiles/store.h"
#include "door/com.h"
#include "door/input.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/fake/fake_platform.h"
#include "game/lock_wait.h"

namespace fm::test {

// A console row's characters from `first` to `last`, trailing blanks left
// off.
inline std::string ScreenRow(const Console& screen, int row, int first = 1, int last = kScreenColumns) {
  std::string text;
  for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(screen.At(column, row).character));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Rows `first` to `last`, each trimmed and ended by a newline.
inline std::string ScreenRows(const Console& screen, int first = 1, int last = 23) {
  std::string text;
  for (int row = first; row <= last; ++row) text += ScreenRow(screen, row) + "\n";
  return text;
}

template <class PlatformType = FakePlatform>
class DoorTestOn : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&platform);
    SetSession(&session);
    UseDoorWays(store);
  }
  void TearDown() override {
    SetSession(nullptr);
    SetPlatform(nullptr);
  }

  // The window and the start time as DoorStart leaves them.
  void StartDoorClock() {
    platform.Screen().SetWindow(1, 1, kScreenColumns, 23);
    NoteDoorStart();
  }

  std::string Row(int row, int first = 1, int last = kScreenColumns) {
    return ScreenRow(platform.Screen(), row, first, last);
  }

  PlatformType platform;
  DoorSession session{platform};
  DataStore store;
};

using DoorTest = DoorTestOn<>;

}  // namespace fm::test
