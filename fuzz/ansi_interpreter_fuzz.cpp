// The local ANSI interpreter on any bytes: the cursor stays in the window
// and nothing is written outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/door.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/fake/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fm::FakePlatform platform;
  fm::SetPlatform(&platform);
  fm::DoorSession session{platform};
  fm::SetSession(&session);
  fm::Console& screen = platform.Screen();
  screen.SetWindow(1, 1, fm::kScreenColumns, 23);
  screen.attr = 0x07;
  fm::LocalAnsiWrite(std::string_view(reinterpret_cast<const char*>(data), size));
  if (screen.WhereX() < 1 || screen.WhereX() > 80 || screen.WhereY() < 1 || screen.WhereY() > 23) std::abort();
  for (int column = 1; column <= 80; ++column)
    for (int row = 24; row <= 25; ++row)
      if (!(screen.At(column, row) == fm::Cell{})) std::abort();  // the status rows are never touched
  fm::SetSession(nullptr);
  return 0;
}
