#include "game/program_flow.h"

#include <string>

#include "datafiles/node_lock.h"
#include "door/door.h"
#include "door/output.h"
#include "door/platform/files.h"
#include "door/platform/platform.h"
#include "text/format.h"
#include "text/say.h"

namespace fm {

namespace {

constexpr std::string_view kProductName = "FlintMARLIN";
constexpr std::string_view kVersion = "v1.0";
constexpr std::string_view kCompileDate = "03/01/95";
constexpr std::string_view kCreditLine = "- six dice, one jackpot, and thanks for playing!";
constexpr std::string_view kDataDirectory = "data";
constexpr char kHorizontalLine = '\xC4';
constexpr int kCreditRuleLength = 55;
constexpr int kCreditsPauseMilliseconds = 250;

void MakeDataDirectory() {
  if (DirectoryExists(kDataDirectory)) return;
  int error = MakeDirectory(std::string(kDataDirectory));
  if (error != 0) FileRunTimeError(error, std::string(kDataDirectory), false);
}

}  // namespace

void GameMain(GameState& state) {
  doorInfo.ProgramTitle = std::string(kProductName) + "  " + std::string(kVersion);
  MakeDataDirectory();
  ReleaseNodeLock();
  // Ctrl-Break needs no switching off here: the sysop's terminal is in raw
  // mode, so Ctrl-C and Ctrl-Break arrive as keys, never as a break.
  state.CanPlay = true;
  RequireAnsi(state);
  if (state.CanPlay) RunGame(state);
  ShowExitCredits();
  DoorEndProgram(0);
}

void RequireAnsi(GameState& state) {
  if (doorInfo.AnsiGraphics) {
    state.CanPlay = true;
    return;
  }
  state.CanPlay = false;
  ScreenReset();
  SayBlankLines(3);
  SayLine(CentreText("I'm sorry, you MUST have Ansi to play FlintMARLIN."));
  SayLine(CentreText("If possible, change your setup in the BBS to Ansi and"));
  SayLine(CentreText("re-enter the door"));
  SayBlankLines(2);
  SayRepeat(" ", 33);
  PauseKey();
}

void ShowExitCredits() {
  const std::string rule(1, kHorizontalLine);
  SayBlankLines(2);
  DoorSetColor(8, 0);
  SayLineRepeat(rule, kCreditRuleLength);
  DoorSetColor(3, 0);
  Say(std::string(kProductName) + " ");
  DoorSetColor(11, 0);
  Say(std::string(kVersion) + " ");
  DoorSetColor(3, 0);
  SayLine(kCreditLine);
  DoorSetColor(3, 0);
  Say("Compiled ");
  DoorSetColor(15, 0);
  Say(": ");
  DoorSetColor(11, 0);
  SayLine(kCompileDate);
  DoorSetColor(8, 0);
  SayLineRepeat(rule, kCreditRuleLength);
  SayBlankLines(2);
  ThePlatform().Delay(kCreditsPauseMilliseconds);
}

}  // namespace fm
