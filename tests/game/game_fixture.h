// A whole call on the fake platform: a data directory of its own, the
// caller's line connected, sysop keys scripted one by one, and the screen
// as it stood each time a key was read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/fake/fake_platform.h"
#include "game/game.h"
#include "game/program_flow.h"
#include "support/data_dir.h"
#include "support/door_test.h"

namespace fm::test {

class GamePlatform : public FakePlatform {
 public:
  // The screen (rows 1 to 23) when each key was read and when each pause
  // began.
  std::vector<std::string> screens;
  // Runs before each key is read; given the number of keys read so far.
  std::function<void(int)> beforeKey;
  int keysRead = 0;

  std::uint8_t ReadKey() override {
    Flush();
    screens.push_back(ScreenText());
    if (beforeKey) beforeKey(keysRead);
    ++keysRead;
    return FakePlatform::ReadKey();
  }
  // Runs at the start of each pause.
  std::function<void()> onDelay;
  void Delay(int milliseconds) override {
    Flush();
    screens.push_back(ScreenText());
    if (onDelay) onDelay();
    FakePlatform::Delay(milliseconds);
  }

  // Runs at the start of each wait for input.
  std::function<void()> onWait;
  void WaitForInput(int timeoutMilliseconds, WakeFor wake = WakeFor::AnyInput) override {
    if (onWait) onWait();
    FakePlatform::WaitForInput(timeoutMilliseconds, wake);
  }

  std::string Row(int row) { return ScreenRow(Screen(), row); }
  std::string ScreenText() { return ScreenRows(Screen()); }
  // How many of the key-time screens showed the text.
  int Showed(const std::string& what) const {
    int n = 0;
    for (const auto& s : screens) n += s.find(what) != std::string::npos;
    return n;
  }
};

inline SixByteReal Points(double v) { return SixByteReal::FromDouble(v); }

// The caller's bytes with every escape sequence (ESC "[" to its final
// character) left out: the text and the control bytes in their order.
inline std::string WithoutSequences(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      continue;
    }
    text += bytes[i];
  }
  return text;
}

// The dice of the first roll after seeding, as RollDice draws them.
inline Dice PredictRoll(std::uint32_t seed) {
  GameState probe;
  probe.Seed(seed);
  Dice dice{};
  for (int n = 0; n < 6; ++n) {
    for (int face = 0; face < 5; ++face) dice[n] = static_cast<std::uint8_t>(probe.RollDie());
  }
  return dice;
}

inline std::uint32_t FindSeed(const std::function<bool(const Dice&)>& wanted) {
  for (std::uint32_t seed = 1; seed < 20000000; ++seed) {
    if (wanted(PredictRoll(seed))) return seed;
  }
  ADD_FAILURE() << "no seed gives the dice wanted";
  return 0;
}

// A caller on the line of a platform of the test's choice (GameTest: the
// game's own).
template <typename Platform>
class GameTestOn : public DoorTestOn<Platform> {
 protected:
  void SetUp() override {
    DoorTestOn<Platform>::SetUp();
    Session().info.UserName = "John Smith";
    Session().info.AnsiGraphics = true;
    Session().info.BaudRate = 38400;
    Session().info.SecurityLevel = 10;
    Session().info.MinutesAllowed = 60;
    this->platform.ConnectLine();
    ComOpen(1);
    this->StartDoorClock();
  }

  // Each key arrives `gap` virtual milliseconds after the one before.
  void Keys(std::string_view keys, long gap = 1000) {
    for (char c : keys) this->platform.PressKeys(std::string(1, c), gap);
  }

  // Runs the whole call; gives the exit code (a run-time error as 1000 +
  // its number).
  int Call(GameState& game) {
    try {
      GameMain(game);
    } catch (const ProgramEnd& end) {
      return end.runTimeError ? 1000 + end.exitCode : end.exitCode;
    }
    return -1;
  }

  // The state after the loads of start-up, for running one step of the
  // game alone.
  void LoadLikeStartUp(GameState& game) {
    game.GameSettings = LoadGameSettings(game.Store);
    FindOrAddCaller(game);
    game.HighScoreTable = LoadHighScores(game.Store);
    game.HallOfFame = LoadHallOfFame(game.Store);
    game.CanPlay = true;
  }

  // Changes the stored records before a call, as earlier calls left them.
  void StorePlayer(const std::string& name, const std::function<void(PlayerRecord&)>& change) {
    PlayerRecord p;
    std::int32_t count = 0;
    FindOrAddPlayer(this->store, name, p, count);
    change(p);
    UpdatePlayer(this->store, p, change);
  }
  void StoreSettings(const std::function<void(GameSettings&)>& change) {
    GameSettings s = LoadGameSettings(this->store);
    change(s);
    UpdateGameSettings(this->store, s, change);
  }
  PlayerRecord StoredPlayer(int n = 1) { return ReadPlayer(this->store, static_cast<std::int16_t>(n)); }
  GameSettings StoredSettings() {
    GameSettings s;
    EXPECT_TRUE(ReadGameSettings(this->store, 1, s));
    return s;
  }

  TempDataDir dir;
};

using GameTest = GameTestOn<GamePlatform>;

}  // namespace fm::test
