#include "game/menu_table.h"

#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "door/session.h"
#include "platform/platform.h"
#include "game/game.h"
#include "league/league_config.h"
#include "screens/screens.h"

namespace fm {
namespace {

void Play(GameState& game) {
  ShowTodaysHigh(game.GameSettings.TodayHighName, game.GameSettings.TodayHighScore);
  PlayTurns(game);
}

void ShowScores(GameState& game) {
  ShowHighScores(game);
  ShowHallOfFame(game.HallOfFame);
}

void YourInfo(GameState& game) { ShowPlayerInfo(game.CurrentPlayer); }

void League(GameState&) { ShowLeagueStandings(); }
void Help(GameState&) { ShowHelp(); }

constexpr MenuEntry kMainMenu[] = {
    {'P', "Play Marlin", "Play", Play, true},
    {'H', "HighScores", "HighScores", ShowScores},
    {'I', "Instructions", "Instrucs.", Help},
    {'S', "Sysop Menu", "Sysop", SysopMenu, false, true},
    {'Y', "Your Info", "Your Info", YourInfo},
    {'Q', "Quit Marlin", "Quit", nullptr, true},
    {'?', "", "Redraw"},
};

// A board in a league offers its standings as well, above Quit.
constexpr MenuEntry kLeagueMainMenu[] = {
    kMainMenu[0], kMainMenu[1], kMainMenu[2], kMainMenu[3], kMainMenu[4],
    {'L', "League Standings", "League", League},
    kMainMenu[5], kMainMenu[6],
};

std::span<const MenuEntry> MainMenuEntries() {
  if (league::LeagueConfigured()) return kLeagueMainMenu;
  return kMainMenu;
}

constexpr MenuEntry kClosingMenu[] = {
    {'H', "HighScores", "HighScores", ShowScores},
    {'Y', "Your Info", "Your Info", YourInfo},
    {'Q', "Quit to BBS", "Quit", nullptr, true},
    {'?', "", "Menu"},
};

bool Offered(const MenuEntry& entry, bool callerIsSysop) { return callerIsSysop || !entry.sysopOnly; }

}  // namespace

void MenuEcho(std::string_view word, int milliseconds) {
  ShowMenuEcho(word);
  Session().platform.Delay(milliseconds);
}

void ShowMenuTable(std::span<const MenuEntry> entries, bool callerIsSysop) {
  std::vector<MenuItem> items;
  for (const MenuEntry& entry : entries) {
    if (entry.label.empty()) continue;
    items.push_back(Offered(entry, callerIsSysop) ? MenuItem{entry.key, entry.label} : kMenuSeparator);
  }
  ShowMenu(items);
}

void RunMenu(GameState& game, std::span<const MenuEntry> entries) {
  for (;;) {
    std::string keys;
    for (const MenuEntry& entry : entries) {
      if (Offered(entry, game.CallerIsSysop)) keys += entry.key;
    }
    ShowMenuTable(entries, game.CallerIsSysop);
    const char key = AskMenuKey(keys);
    for (const MenuEntry& entry : entries) {
      if (entry.key != key) continue;
      if (!entry.echo.empty()) MenuEcho(entry.echo);
      if (entry.action) entry.action(game);
      if (entry.endsMenu) return;
      break;
    }
  }
}

void ShowMainMenu(bool callerIsSysop) { ShowMenuTable(MainMenuEntries(), callerIsSysop); }
void ShowClosingMenu() { ShowMenuTable(kClosingMenu, false); }

void MainMenu(GameState& game) { RunMenu(game, MainMenuEntries()); }

void ClosingMenu(GameState& game) {
  RunMenu(game, kClosingMenu);
  SaveCaller(game);
}

}  // namespace fm
