// FlintMARLIN: one process serves one caller.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/session.h"
#include "platform/platform.h"
#include "platform/posix/linux_platform.h"
#include "door/startup.h"
#include "game/game_state.h"
#include "game/program_flow.h"

namespace {

// An end the program did not plan for is still reported as a run-time
// error, after the line and the screen have been given back.
constexpr int kUnexpectedFailure = 255;

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<fm::Platform> platform = fm::MakeLinuxPlatform();
  fm::SetPlatform(platform.get());
  fm::DoorSession session{*platform};
  fm::SetSession(&session);
  const std::vector<std::string> args(argv, argv + argc);

  int exitCode = 0;
  try {
    fm::DoorStart(args);
    fm::GameState state;
    fm::GameMain(state);
  } catch (const fm::ProgramEnd& end) {
    exitCode = end.exitCode;
    if (end.runTimeError) fm::ReportRunTimeError(end);
  } catch (const std::exception& failure) {
    exitCode = kUnexpectedFailure;
    fm::DoorReport("Runtime error " + std::to_string(exitCode) + ": " + failure.what());
  }
  fm::DoorExit();
  return exitCode;
}
