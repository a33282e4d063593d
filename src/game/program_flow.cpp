#include "game/program_flow.h"

#include <string>

#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "storage/file_checks.h"
#include "datafiles/node_lock.h"
#include "base/sysop_log.h"
#include "datafiles/turn_journal.h"
#include "game/lock_wait.h"
#include "door/door.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/platform.h"
#include "storage/files.h"
#include "base/format.h"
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

// What the data files have to tell the sysop goes into the door's log.
void UseDoorLog() {
  SetSysopLog([](std::string_view line) { DoorLog(line); });
}

}  // namespace

void ResetProgramState() { UseDoorLog(); }

void GameMain(GameState& state) {
  // However the call ends (a hang-up, the time, F9 included), its journal
  // goes with it once it holds nothing left to store.
  struct JournalClosedAtTheEnd {
    DataStore& store;
    ~JournalClosedAtTheEnd() { CloseTurnJournal(store); }
  } journalClosed{state.Store};
  Session().info.ProgramTitle = std::string(kProductName) + "  " + std::string(kVersion);
  MakeDataDirectory();
  UseDoorLog();
  // The node's journal is named after the node.
  SetTurnJournalNode(state.Store, Session().info.Node);
  ReleaseNodeLock(state.Store);
  // The sysop's terminal is in raw mode: Ctrl-C and Ctrl-Break arrive as
  // keys, never as a break.
  state.CanPlay = true;
  RequireAnsi(state);
  if (state.CanPlay) RunGame(state);
  ShowExitCredits();
  DoorEndProgram(0);
}

void RequireAnsi(GameState& state) {
  if (Session().info.AnsiGraphics) {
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
  DoorSetColor(kDarkGrey, kBlack);
  SayLineRepeat(rule, kCreditRuleLength);
  DoorSetColor(kCyan, kBlack);
  Say(std::string(kProductName) + " ");
  DoorSetColor(kLightCyan, kBlack);
  Say(std::string(kVersion) + " ");
  DoorSetColor(kCyan, kBlack);
  SayLine(kCreditLine);
  DoorSetColor(kCyan, kBlack);
  Say("Compiled ");
  DoorSetColor(kWhite, kBlack);
  Say(": ");
  DoorSetColor(kLightCyan, kBlack);
  SayLine(kCompileDate);
  DoorSetColor(kDarkGrey, kBlack);
  SayLineRepeat(rule, kCreditRuleLength);
  SayBlankLines(2);
  Session().platform.Delay(kCreditsPauseMilliseconds);
}

}  // namespace fm
