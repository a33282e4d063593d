// Placeholder until the game lands.
#include "game/program_flow.h"

namespace fm {

void RunGame(GameState&) {}

}  // namespace fm
