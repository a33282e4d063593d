// The notice for a new caller when the player file holds all the players
// it can: drawn like the other notices, returns after a key.
#pragma once

namespace fm {

void ShowGameFull();

}  // namespace fm
