// FlintMARLIN: one process serves one caller.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "door/door.h"
#include "door/session.h"
#include "platform/platform.h"
#ifdef _WIN32
#include "platform/windows/windows_platform.h"
#else
#include "platform/posix/linux_platform.h"
#endif
#include "door/startup.h"
#include "game/game_state.h"
#include "game/program_flow.h"

namespace {

// An end the program did not plan for is still reported as a run-time
// error, after the line and the screen have been given back.
constexpr int kUnexpectedFailure = 255;


constexpr const char* kHelp =
    "Usage: flintmarlin CONFIGFILE [/L | IRQ] [--charset=auto|cp437|utf-8] [--dir=DIR]\n"
    "\n"
    "FlintMARLIN, a dice-betting BBS door. The BBS starts it for one caller with\n"
    "the name of a five-line configuration file (BBS type, drop-file directory,\n"
    "the caller's line, free text, locked port rate). It runs in its current\n"
    "directory (or --dir), where the shared data/ directory and MARLNTOP.ANS live.\n"
    "\n"
    "  /L                 local logon: the sysop plays at this terminal, no drop file\n"
    "  IRQ                0 to 15, the serial port's nonstandard IRQ\n"
    "  --charset=auto|cp437|utf-8\n"
    "                     the caller's character set (auto asks the terminal)\n"    "  --dir=DIR          the door's directory, entered before anything is read\n"
    "  --help, --version  given alone: this text, or the version\n"
    "\n"
    "flintmarlin-admin init DIR --bbs TYPE --nodes N sets a door directory up;\n"
    "see flintmarlin(1) and flintmarlin-admin(1).\n";

// Given alone, --help and --version answer and end; any other command line
// is the door's own, as the BBS gives it.
bool AnsweredAlone(const std::vector<std::string>& args) {
  if (args.size() != 2) return false;
  const std::string_view arg = args[1];
  if (arg == "--help") {
    std::fputs(kHelp, stdout);
  } else if (arg == "--version") {
    std::printf("flintmarlin %.*s\n", static_cast<int>(fm::ProgramVersion().size()), fm::ProgramVersion().data());
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (AnsweredAlone(args)) return 0;
#ifdef _WIN32
  std::unique_ptr<fm::Platform> platform = fm::MakeWindowsPlatform();
#else
  std::unique_ptr<fm::Platform> platform = fm::MakeLinuxPlatform();
#endif
  fm::SetPlatform(platform.get());
  fm::DoorSession session{*platform};
  fm::SetSession(&session);

  int exitCode = 0;
  try {
    fm::DoorStart(args);
    // Never destroyed: the store's file watch is let go at the process's
    // end, which costs the exit nothing (see FileChangeWatch::Close).
    static fm::GameState& state = *new fm::GameState;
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
