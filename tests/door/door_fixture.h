// The door runtime's tests: the door's window and clock started, and a
// caller on the line when a test asks for one.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "door/chat.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/status_bar.h"
#include "door/output.h"
#include "platform/fake/fake_platform.h"
#include "support/door_test.h"

namespace fm::test {

class DoorFixture : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    StartDoorClock();
  }

  // A caller on COM1 at `rate` bit/s.
  void ConnectCaller(std::int32_t rate = 38400) {
    platform.ConnectLine();
    Session().info.ComPortNumber = 1;
    ComOpen(1);
    Session().info.BaudRate = rate;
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
};

}  // namespace fm::test
