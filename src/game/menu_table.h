// A menu as a table: each entry's key, its label on the menu, the word
// echoed when it is chosen, what it does and whether it ends the menu. The
// drawing, the hot keys and the loop all come from the table.
#pragma once

#include <span>
#include <string_view>

#include "game/game_state.h"

namespace fm {

struct MenuEntry {
  char key;
  std::string_view label;  // empty: a key the menu takes but does not show
  std::string_view echo;   // empty: the action echoes for itself
  void (*action)(GameState&) = nullptr;
  bool endsMenu = false;
  // Offered to a sysop only; for anyone else its row is a separator.
  bool sysopOnly = false;
};

// The chosen entry's word on the prompt line, and the pause after it.
constexpr int kMenuEchoMilliseconds = 250;
// A word that tells a state rather than repeating the key stays long
// enough to be read before the menu is drawn over it.
constexpr int kMenuStateMilliseconds = 1500;
void MenuEcho(std::string_view word, int milliseconds = kMenuEchoMilliseconds);

void ShowMenuTable(std::span<const MenuEntry> entries, bool callerIsSysop);

// Shows the menu, reads a key and runs its entry, until an entry ends it.
void RunMenu(GameState& game, std::span<const MenuEntry> entries);

}  // namespace fm
