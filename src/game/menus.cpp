#include <string_view>

#include "datafiles/datafiles.h"
#include "door/output.h"
#include "door/platform/platform.h"
#include "game/game.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {
namespace {

void Echo(std::string_view word) {
  SayLine(word);
  ThePlatform().Delay(250);
}

}  // namespace

void MainMenu(GameState& game) {
  bool done = false;
  while (!done) {
    ShowMainMenu(game.CallerIsSysop);
    DoorSetColor(15, 3);
    const char key = GetHotKey(game.CallerIsSysop ? "PHIQYS?" : "PYHIQ?");
    switch (key) {
      case 'P':
        Echo("Play");
        done = true;
        ShowTodaysHigh(game.GameSettings.TodayHighName, game.GameSettings.TodayHighScore);
        PlayTurns(game);
        break;
      case 'Y':
        Echo("Your Info");
        ShowYourInfo(game);
        break;
      case 'H':
        Echo("HighScores");
        ShowHighScores(game);
        ShowMonthlyChamps(game);
        break;
      case 'I':
        Echo("Instrucs.");
        ShowHelp();
        break;
      case 'S':
        Echo("Sysop");
        SysopMenu(game);
        break;
      case 'Q':
        Echo("Quit");
        done = true;
        break;
      default:
        Echo("Redraw");
        break;
    }
  }
}

void ClosingMenu(GameState& game) {
  bool done = false;
  while (!done) {
    ShowClosingMenu();
    DoorSetColor(15, 3);
    const char key = GetHotKey("HQY?");
    switch (key) {
      case 'H':
        Echo("HighScores");
        ShowHighScores(game);
        ShowMonthlyChamps(game);
        break;
      case 'Y':
        Echo("Your Info");
        ShowYourInfo(game);
        break;
      case 'Q':
        Echo("Quit");
        done = true;
        break;
      default:
        Echo("Menu");
        break;
    }
  }
  SaveCaller(game);
}

}  // namespace fm
