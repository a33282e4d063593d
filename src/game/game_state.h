// The game's state for one call: the caller's record, the settings, the
// score tables and the flags of the flow.
#pragma once

namespace fm {

struct GameState {
  // True while the caller may still roll.
  bool CanPlay = false;
};

}  // namespace fm
