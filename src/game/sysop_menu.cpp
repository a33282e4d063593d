#include <cstdint>
#include <string>

#include "datafiles/rules.h"
#include "platform/platform.h"
#include "game/game.h"
#include "game/menu_table.h"
#include "screens/screens.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {
namespace {

// The number entry of S and T: gives false for an empty entry, and for a
// value below 0, which would stop every game or make everyone the sysop.
bool EnterNumber(const std::string& lineShownFirst, std::string_view prompt, int longest, std::int32_t limit,
                 std::int32_t& value) {
  ShowNumberPrompt(lineShownFirst, prompt);
  std::string text = InputLine(longest);
  if (text.empty()) return false;
  if (TextToInteger(text) > limit) text = IntegerText(limit);
  if (TextToInteger(text) < 0) return false;
  value = TextToInteger(text);
  return true;
}

// Each entry saves the settings once, with its change if it made one, so
// the other nodes' changes reach this copy too.
void SaveUnchanged(GameState& game) { SaveSettings(game); }

void ToggleBells(GameState& game) {
  const bool bells = !game.GameSettings.BellsOn;
  MenuEcho(bells ? "Bells On" : "Bells Off", kMenuStateMilliseconds);
  game.GameSettings.BellsOn = bells;
  SaveSettings(game, [bells](GameSettings& s) { s.BellsOn = bells; });
}

void EnterSysopLevel(GameState& game) {
  std::int32_t level = 0;
  std::function<void(GameSettings&)> change;
  if (EnterNumber("Current Seclevel is " + IntegerText(game.GameSettings.SysopLevel),
                  "Enter new SecLevel, max. is 32000 ", 5, kSysopLevels.high, level)) {
    game.GameSettings.SysopLevel = level;
    change = [level](GameSettings& s) { s.SysopLevel = level; };
  }
  SaveSettings(game, change);
}

void EnterRollsPerDay(GameState& game) {
  std::int32_t rolls = 0;
  std::function<void(GameSettings&)> change;
  if (EnterNumber("Current Turns amount is " + IntegerText(game.GameSettings.RollsPerDay),
                  "Enter new Turns amount, max. is 500 ", 3, kRollsPerDay.high, rolls)) {
    const auto value = static_cast<std::int16_t>(rolls);
    game.GameSettings.RollsPerDay = value;
    change = [value](GameSettings& s) { s.RollsPerDay = value; };
  }
  SaveSettings(game, change);
}

constexpr MenuEntry kSysopMenu[] = {
    {'T', "Turns Per Day", "Turns", EnterRollsPerDay},
    {'B', "Toggle Bells", "", ToggleBells},
    {'S', "SecLevel", "SecLevel", EnterSysopLevel},
    {'Q', "Quit to Main", "Quit", SaveUnchanged, true},
    {'?', "", "Menu", SaveUnchanged},
};

}  // namespace

void ShowSysopMenu() { ShowMenuTable(kSysopMenu, true); }

void SysopMenu(GameState& game) { RunMenu(game, kSysopMenu); }

}  // namespace fm
