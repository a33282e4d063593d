#include <cstdint>
#include <string>

#include "door/output.h"
#include "door/platform/platform.h"
#include "game/game.h"
#include "screens/screens.h"
#include "text/format.h"
#include "text/say.h"

namespace fm {
namespace {

// The number entry of S and T: gives false for an empty entry, and for a
// value below 0, which would stop every game or make everyone the sysop.
bool EnterNumber(const std::string& lineShownFirst, std::string_view prompt, int longest, std::int32_t limit,
                 std::int32_t& value) {
  DoorGotoXY(1, 20);
  DoorSetColor(9, 0);
  SayLine(CentreText(lineShownFirst));
  SayRepeat(" ", 20);
  DoorSetColor(3, 0);
  Say(prompt);
  DoorSetColor(15, 0);
  Say(": ");
  DoorSetColor(11, 0);
  std::string text = InputLine(longest);
  if (text.empty()) return false;
  if (TextToInteger(text) > limit) text = IntegerText(limit);
  if (TextToInteger(text) < 0) return false;
  value = TextToInteger(text);
  return true;
}

}  // namespace

void SysopMenu(GameState& game) {
  bool quit = false;
  while (!quit) {
    ShowSysopMenu();
    DoorSetColor(15, 3);
    const char key = GetHotKey("BTSQ?");
    std::function<void(GameSettings&)> change;
    switch (key) {
      case 'B': {
        const bool bells = !game.GameSettings.BellsOn;
        SayLine(bells ? "Bells On" : "Bells Off");
        ThePlatform().Delay(250);
        game.GameSettings.BellsOn = bells;
        change = [bells](GameSettings& s) { s.BellsOn = bells; };
        break;
      }
      case 'S': {
        SayLine("SecLevel");
        ThePlatform().Delay(250);
        std::int32_t level = 0;
        if (EnterNumber("Current Seclevel is " + IntegerText(game.GameSettings.SysopLevel),
                        "Enter new SecLevel, max. is 32000 ", 5, 32000, level)) {
          game.GameSettings.SysopLevel = level;
          change = [level](GameSettings& s) { s.SysopLevel = level; };
        }
        break;
      }
      case 'T': {
        SayLine("Turns");
        ThePlatform().Delay(250);
        std::int32_t rolls = 0;
        if (EnterNumber("Current Turns amount is " + IntegerText(game.GameSettings.RollsPerDay),
                        "Enter new Turns amount, max. is 500 ", 3, 500, rolls)) {
          const auto value = static_cast<std::int16_t>(rolls);
          game.GameSettings.RollsPerDay = value;
          change = [value](GameSettings& s) { s.RollsPerDay = value; };
        }
        break;
      }
      case 'Q':
        SayLine("Quit");
        ThePlatform().Delay(250);
        quit = true;
        break;
      default:
        SayLine("Menu");
        ThePlatform().Delay(250);
        break;
    }
    SaveSettings(game, change);
  }
}

}  // namespace fm
