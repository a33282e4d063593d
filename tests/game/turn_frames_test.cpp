// What the caller's terminal shows at every moment the door waits during a
// whole turn (the bet, the roll's thirty tumbling faces, the result), fed
// through libvterm, against the same turn as the door sent it before its
// output to the caller was cut down to the changes: the bytes differ, the
// frames must not, as a person sees them (a blank shows no foreground, a
// full block no background).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "support/pty_session.h"

namespace fm {
namespace {

// Cuts what the caller receives into frames, one at each flush (some may
// send nothing).
class FramePlatform : public test::GamePlatform {
 public:
  std::vector<std::string> frames;
  void Flush() override {
    GamePlatform::Flush();
    frames.push_back(line.sent.substr(cut_));
    cut_ = line.sent.size();
  }

 private:
  std::size_t cut_ = 0;
};

class TurnFrames : public test::GameTestOn<FramePlatform> {};

const char* kReference = FM_SOURCE_DIR "/tests/golden/turn_frames.hex";

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(value(hex[i]) << 4 | value(hex[i + 1]));
  return out;
}

// One frame per line, as hex.
std::vector<std::string> ReadReference() {
  std::ifstream in(kReference);
  std::vector<std::string> frames;
  for (std::string line; std::getline(in, line);) frames.push_back(Unhex(line));
  return frames;
}

TEST_F(TurnFrames, EveryFrameOfATurnShowsWhatItShowedBefore) {
  GameState game;
  game.SeedAtStart = false;
  game.GameSettings = LoadGameSettings(game.Store);
  FindOrAddCaller(game);
  game.HighScoreTable = LoadHighScores(game.Store);
  game.HallOfFame = LoadHallOfFame(game.Store);
  game.CanPlay = true;
  DailyReset(game);
  game.Seed(test::FindSeed([](const Dice& d) { return !IsJackpot(d) && !BetWins('S', d); }));
  for (char c : std::string("S100\rQ")) platform.PressKeys(std::string(1, c), 1000);
  PlayTurns(game);
  platform.Flush();
  const std::vector<std::string>& frames = platform.frames;

  if (std::getenv("FM_UPDATE_GOLDEN")) {
    std::ofstream out(kReference);
    for (const std::string& frame : frames) out << Hex(frame) << "\n";
    GTEST_SKIP() << "wrote " << kReference;
  }
  const std::vector<std::string> reference = ReadReference();
  ASSERT_FALSE(reference.empty()) << kReference;
  ASSERT_EQ(frames.size(), reference.size()) << "a frame came or went";
#if FM_HAVE_VTERM
  test::VtermScreen before, now;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    before.FeedCp437(reference[i]);
    now.FeedCp437(frames[i]);
    ASSERT_EQ(now.SeenPicture(), before.SeenPicture()) << "frame " << i + 1 << " of " << frames.size();
  }
#else
  GTEST_SKIP() << "needs libvterm";
#endif
}

}  // namespace
}  // namespace fm
