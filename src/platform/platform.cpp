#include "platform/platform.h"

namespace fm {

void SetPlatform(Platform* platform) { SetClock(platform); }

}  // namespace fm
