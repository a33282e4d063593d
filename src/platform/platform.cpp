#include "platform/platform.h"

namespace fm {

namespace {
Platform* currentPlatform = nullptr;
}

Platform& ThePlatform() { return *currentPlatform; }
void SetPlatform(Platform* platform) {
  currentPlatform = platform;
  SetClock(platform);
}

}  // namespace fm
