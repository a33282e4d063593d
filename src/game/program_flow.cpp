#include "game/program_flow.h"

#include <string>

#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "storage/file_checks.h"
#include "datafiles/node_lock.h"
#include "datafiles/turn_journal.h"
#include "game/lock_wait.h"
#include "door/door.h"
#include "door/session.h"
#include "platform/platform.h"
#include "storage/files.h"
#include "base/format.h"
#include "screens/screens.h"

namespace fm {

namespace {


void MakeDataDirectory() {
  if (DirectoryExists(kDataFolder)) return;
  int error = MakeDirectory(std::string(kDataFolder));
  if (error != 0) FileRunTimeError(error, std::string(kDataFolder), false);
}


}  // namespace

void GameMain(GameState& state) {
  // However the call ends (a hang-up, the time, F9 included), its journal
  // goes with it once it holds nothing left to store.
  struct JournalClosedAtTheEnd {
    DataStore& store;
    ~JournalClosedAtTheEnd() { CloseTurnJournal(store); }
  } journalClosed{state.Store};
  Session().info.ProgramTitle = std::string(kProductName) + "  " + std::string(kVersion);
  MakeDataDirectory();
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
  ShowAnsiRequired();
}

}  // namespace fm
