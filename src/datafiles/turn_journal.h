// What a caller was shown is never lost: a turn's result is made lasting
// in this process's journal (data/journal/node<N>-<pid>.jnl) before it is
// shown, and applied once to the stored records under the node lock
// afterwards, by this process, or, when it is gone before that (a hang-up
// during a long wait for the lock, a kill, a full disk), by whichever
// process takes the node lock next: another node or the sysop's tool.
//
// Applying once: under the lock the pending turns are merged into the
// records as stored now, and the records as they will be written (the
// resolution) are added to the journal and made lasting before the data
// files are written; then the journal is emptied. A process that dies in
// between leaves the resolution, which the next holder of the lock writes
// again (the same bytes) before anything else is written; pending turns
// without a resolution are merged by whoever applies them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/records.h"
#include "datafiles/rules.h"
#include "storage/journal_file.h"

namespace fm {

struct DataStore;

// A store's own journal and what it has told the log.
struct TurnJournal {
  JournalFile file;
  std::uint32_t nextSequence = 1;
  bool pending = false;  // turns recorded and not stored yet
  // The node number in the journal's name (the door's node).
  int node = 1;
  // Journals whose failure the log has told already, so that a journal
  // that cannot be stored is not reported at every taking of the lock.
  std::set<std::string> reported;
  bool recovering = false;

  // Forgets the journal (closing it) and what was logged; the node stays.
  void Reset();
};

// What one shown turn changes.
struct TurnResult {
  std::int16_t playerNumber = -1;
  std::string playerName;
  SixByteReal score;    // added to TodayScore and TotalScore
  SixByteReal jackpot;  // added to JackpotAmount
  // The player is paid the jackpot on file when the turn is applied, and it
  // starts anew at kJackpotSeed; score and jackpot are then 0.
  bool jackpotWon = false;
  bool operator==(const TurnResult&) const = default;
};

// The records as the applying process writes them.
struct TurnResolution {
  std::int32_t position = -1;  // of the player record; -1: none written
  PlayerRecord player;
  std::optional<GameSettings> settings;
};

// What the caller sees when a turn cannot be made lasting.
constexpr std::string_view kCannotSaveText = "The game cannot save now: this roll does not count!";

std::vector<std::uint8_t> EncodeTurnResult(const TurnResult& turn);
std::optional<TurnResult> DecodeTurnResult(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodeTurnResolution(const TurnResolution& resolution);
std::optional<TurnResolution> DecodeTurnResolution(std::span<const std::uint8_t> bytes);

// Applies one turn to the records (the jackpot paid is the one in
// `settings`).
void ApplyTurnResult(const TurnResult& turn, PlayerRecord& player, GameSettings& settings);

// The node number in the journal's name (the door's node); 1 until set.
void SetTurnJournalNode(DataStore& store, int node);

// Makes the turn lasting in the store's journal. False, with the reason
// for the sysop in `whyNot`, when it cannot be written: the turn must then
// not happen.
bool RecordTurn(DataStore& store, const TurnResult& turn, std::string& whyNot);
// True while the store has recorded turns not yet stored.
bool HasRecordedTurns(const DataStore& store);
// The store's journal ("" before the first turn).
std::string TurnJournalPath(const DataStore& store);

// Under the node lock: stores the store's recorded turns into the
// records as stored now. `player` and `settings` are the game's copies
// (without the turns): they become the merged records. A player no longer
// in the file (it was started anew meanwhile) is appended from `player`.
// Gives false when the turns stay recorded (the journal could not take the
// resolution, or the settings cannot be read): the sysop's log says why,
// and the next taking of the lock tries again.
bool StoreRecordedTurns(DataStore& store, PlayerRecord& player, GameSettings& settings);

// Run by the node lock whenever it is taken: finishes the resolution that
// any journal holds, and stores the turns of journals whose process is
// gone, then removes those journals.
void RecoverTurnJournals(DataStore& store);

// The folder of the journals, and what is in its place when that is no
// directory (a link or a file: no turn can be recorded, and nothing there
// is read), for the sysop's check; 0 when it is a directory or absent.
std::string TurnJournalDirectory(const DataStore& store);
int TurnJournalDirectoryFault(const DataStore& store);

// The journals of processes that are gone, with turns not stored yet, and
// how many each holds (for the sysop's check).
struct AbandonedJournal {
  std::string path;
  std::size_t turns = 0;
  bool damaged = false;  // entries that cannot be read
};
std::vector<AbandonedJournal> AbandonedTurnJournals(const DataStore& store);

// The end of the call: an empty journal is removed; one that still holds
// turns is left for the next holder of the lock.
void CloseTurnJournal(DataStore& store);

}  // namespace fm
