// Writes the bytes that a caller receives for one screen into a .ANS file,
// for viewers such as ansilove. Screens that wait for a key are taken as
// they stand while waiting, the pause prompt showing.
//
//   ansi_export <screen> [file]     (file defaults to <screen>.ans)
//   ansi_export list
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "datafiles/records.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/fake/fake_platform.h"
#include "datafiles/bulletin.h"
#include "game/game.h"
#include "screens/screens.h"

namespace {

struct ScreenPicture {
  const char* name;
  std::function<void()> draw;
  int picture;  // the wait for a key at which it is taken; 0: at the end
};

void RolledBoard() {
  fm::DrawPlayBoard();
  const int values[6] = {3, 6, 2, 6, 5, 1};
  for (int die = 0; die < 6; ++die) fm::DrawDieFace(values[die], 2 + 13 * die, 5);
}

const ScreenPicture kScreens[] = {
    {"title", fm::ShowTitle, 1},
    {"main-menu", [] { fm::ShowMainMenu(false); }, 0},
    {"main-menu-sysop", [] { fm::ShowMainMenu(true); }, 0},
    {"sysop-menu", fm::ShowSysopMenu, 0},
    {"closing-menu", fm::ShowClosingMenu, 0},
    {"out-of-points", fm::ShowOutOfPoints, 1},
    {"out-of-rolls", fm::ShowOutOfRolls, 1},
    {"out-of-time", fm::ShowOutOfTime, 1},
    {"rollover", fm::ShowRolloverNotice, 0},
    {"writing-bulletins", fm::ShowWritingBulletins, 0},
    {"your-info", fm::ShowYourInfoFrame, 0},
    {"high-scores", fm::ShowHighScoresFrame, 0},
    {"monthly-champs", fm::ShowMonthlyChampsFrame, 0},
    {"todays-high", [] { fm::ShowTodaysHigh("Captain Ahab", fm::SixByteReal::FromDouble(1234567)); }, 1},
    {"help", fm::ShowHelp, 1},
    {"help-2", fm::ShowHelp, 2},
    {"play-board", fm::DrawPlayBoard, 0},
    {"play-board-rolled", RolledBoard, 0},
};

struct PictureTaken {};

// Lets the screen run on the fake platform and stops it at the wanted wait.
class ExportPlatform : public fm::FakePlatform {
 public:
  explicit ExportPlatform(int picture) : picture_(picture) {}
  void WaitForInput(int timeoutMilliseconds, fm::WakeFor wake = fm::WakeFor::AnyInput) override {
    Flush();
    if (line.sent.size() != sentAtLastWait_) {
      sentAtLastWait_ = line.sent.size();
      if (++waits_ == picture_) throw PictureTaken{};
      PressKeys(" ");
    }
    FakePlatform::WaitForInput(timeoutMilliseconds, wake);
  }

 private:
  int picture_;
  int waits_ = 0;
  std::size_t sentAtLastWait_ = 0;
};

std::string CallerBytes(const ScreenPicture& screen) {
  ExportPlatform platform(screen.picture);
  fm::SetPlatform(&platform);
  fm::DoorSession session{platform};
  fm::SetSession(&session);
  session.info.AnsiGraphics = true;
  session.info.BaudRate = 38400;
  platform.ConnectLine();
  fm::ComOpen(1);
  platform.Screen().SetWindow(1, 1, fm::kScreenColumns, 23);
  fm::NoteDoorStart();
  try {
    screen.draw();
  } catch (const PictureTaken&) {
  }
  platform.Flush();
  std::string bytes = platform.line.sent;
  fm::ComClose();
  fm::SetSession(nullptr);
  fm::SetPlatform(nullptr);
  return bytes;
}

std::string SampleBulletin() {
  fm::HighScoreTable table = fm::ClearedHighScoreTable();
  const char* names[] = {"Captain Ahab", "Ishmael", "Queequeg", "Starbuck"};
  const double scores[] = {1234567, 250000, 42000, 999};
  for (int i = 0; i < 4; ++i) {
    table.Names[i] = names[i];
    table.Scores[i] = fm::SixByteReal::FromDouble(scores[i]);
  }
  return fm::TopTenBulletinBytes(table);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view name = argc > 1 ? argv[1] : "";
  if (name.empty() || name == "list") {
    for (const ScreenPicture& screen : kScreens) std::printf("%s\n", screen.name);
    std::printf("bulletin\n");
    return name.empty() ? 2 : 0;
  }
  std::string bytes;
  if (name == "bulletin") {
    bytes = SampleBulletin();
  } else {
    const ScreenPicture* found = nullptr;
    for (const ScreenPicture& screen : kScreens)
      if (name == screen.name) found = &screen;
    if (found == nullptr) {
      std::fprintf(stderr, "ansi_export: no screen named %s (try: ansi_export list)\n", argv[1]);
      return 2;
    }
    try {
      bytes = CallerBytes(*found);
    } catch (const fm::ProgramEnd& end) {
      std::fprintf(stderr, "ansi_export: the screen ended the program (code %d)\n", end.exitCode);
      return 1;
    }
  }
  std::string path = argc > 2 ? argv[2] : std::string(name) + ".ans";
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  if (!out) {
    std::fprintf(stderr, "ansi_export: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
