#include "datafiles/turn_journal.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/clock.h"
#include "base/run_time_error.h"
#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "datafiles/store.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/journal_file.h"
#include "storage/record_file.h"

namespace fm {
namespace {

// ---- payloads ----------------------------------------------------------------

constexpr std::size_t kTurnPayloadSize = 2 + 1 + kPlayerNameCapacity + 6 + 6 + 1;
constexpr std::size_t kResolutionPayloadSize = 4 + kPlayerRecordSize + 1 + kGameSettingsSize;

void PutReal(std::vector<std::uint8_t>& out, SixByteReal value) {
  out.insert(out.end(), value.bytes().begin(), value.bytes().end());
}

SixByteReal GetReal(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::array<std::uint8_t, 6> b{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 6, b.begin());
  return SixByteReal::FromBytes(b);
}

// ---- the store's journal --------------------------------------------------------

void LogOnce(DataStore& store, const std::string& path, const std::string& text) {
  if (store.journal.reported.insert(path + "\n" + text).second) store.Log(text);
}

std::string JournalDirectory(const DataStore& store) { return DataFolderPath(store) + "/journal"; }

// The journals' folder, looked at without following a link: a link there
// is not written through, nor are files where it points stored or removed.
// 0 when it is a directory, else what it is (ENOENT when absent).
int JournalDirectoryState(const DataStore& store) {
  switch (KindOfEntry(JournalDirectory(store))) {
    case EntryKind::Directory:
      return 0;
    case EntryKind::Absent:
      return ENOENT;
    case EntryKind::SymbolicLink:
      return kSymbolicLink;
    default:
      return ENOTDIR;
  }
}

std::vector<std::string> JournalNames(const DataStore& store) {
  if (JournalDirectoryState(store) != 0) return {};
  return JournalFilesIn(JournalDirectory(store));
}

// The pending turns of a journal's entries: those behind its last
// resolution. `resolution` is that resolution when there is one; `damaged`
// when an entry's payload makes no sense.
struct Pending {
  std::optional<TurnResolution> resolution;
  std::vector<TurnResult> turns;
  std::uint32_t lastSequence = 0;
  bool damaged = false;
};

Pending PendingOf(const JournalContents& contents) {
  Pending pending;
  for (const JournalEntry& entry : contents.entries) {
    pending.lastSequence = std::max(pending.lastSequence, entry.sequence);
    if (entry.kind == JournalEntryKind::Resolved) {
      pending.resolution = DecodeTurnResolution(entry.payload);
      if (!pending.resolution) pending.damaged = true;
      pending.turns.clear();
    } else if (auto turn = DecodeTurnResult(entry.payload)) {
      pending.turns.push_back(*turn);
    } else {
      pending.damaged = true;
    }
  }
  return pending;
}

// Writes what a resolution holds, lastingly. Strict. Written again after
// its writer died, the player part goes only where the file still has that
// player (or ends there, for one being appended): a file started anew
// since has no place for it.
void WriteResolution(DataStore& store, const TurnResolution& resolution, bool again) {
  bool player = resolution.position >= 0;
  if (player && again) {
    PlayerRecord stored;
    const std::int32_t at = LocateStoredPlayer(store, static_cast<std::int16_t>(resolution.position), resolution.player.PlayerName, stored);
    player = at == resolution.position || (at < 0 && resolution.position == CountPlayers(store));
    if (!player) store.Log("The player " + resolution.player.PlayerName + " of a turn written again is no longer at record " +
                         std::to_string(resolution.position) + ": only the settings are written.");
  }
  if (player) StorePlayerLastingly(store, resolution.position, resolution.player);
  if (resolution.settings) {
    if (int error = StoreSettingsLastingly(store, *resolution.settings); error != 0) {
      FileRunTimeError(error, ShownPath(store, DataFilePath(store, DataFile::Settings)), true);
    }
  }
}

// The data files could not take a resolution that the journal holds: the
// call ends with the run-time error, and the lock file stays, so that no
// node writes before the resolution is written again. The journal is let
// go first: whoever takes the lock over finds it free.
[[noreturn]] void EndWithResolutionPending(DataStore& store, JournalFile& journal) {
  store.Log("A turn's result could not be written to the data files; it stays in " + ShownPath(store, journal.path()) +
          " and is written by the next node or flintmarlin-admin to take the node lock.");
  journal.Close();
  KeepNodeLockFileOnRelease(store);
  throw;
}

// Merges the pending turns into the records as stored now and writes them
// through a resolution. `own`: this process's player and settings as the
// game holds them (the player is appended from there when absent; the
// settings stand in when the file cannot be read). Gives false when the
// turns stay pending.
bool Resolve(DataStore& store, JournalFile& journal, const Pending& pending, PlayerRecord* ownPlayer, GameSettings* ownSettings) {
  TurnResolution resolution;
  GameSettings settings;
  bool settingsStored = false;
  if (ReadGameSettings(store, 1, settings)) {
    settingsStored = true;
  } else if (ownSettings) {
    settings = *ownSettings;
  } else {
    LogOnce(store, journal.path(), "The turns in " + ShownPath(store, journal.path()) + " wait: " + ShownPath(store, DataFilePath(store, DataFile::Settings)) +
                                " cannot be read (flintmarlin-admin check says why).");
    return false;
  }
  const TurnResult& first = pending.turns.front();
  PlayerRecord player;
  resolution.position = LocateStoredPlayer(store, first.playerNumber, first.playerName, player);
  if (resolution.position < 0 && ownPlayer) {
    player = *ownPlayer;
    resolution.position = CountPlayers(store);
  }
  GameSettings merged = settings;
  for (const TurnResult& turn : pending.turns) ApplyTurnResult(turn, player, merged);
  resolution.player = player;
  // A stored settings record the turns leave as it is (a bet won) is not
  // written again: one write and one sync fewer.
  if (!settingsStored || merged.Encode() != settings.Encode()) resolution.settings = merged;
  if (resolution.position < 0) {
    store.Log("The player " + first.playerName + " of " + ShownPath(store, journal.path()) +
            " is no longer in the player file (a new game was started): only the jackpot's share is stored.");
  }
  JournalEntry entry{JournalEntryKind::Resolved, pending.lastSequence, EncodeTurnResolution(resolution)};
  if (int error = journal.Append(entry); error != 0) {
    LogOnce(store, journal.path(), "The turns in " + ShownPath(store, journal.path()) + " wait: the journal cannot take their resolution (" +
                                FileErrorText(error) + ").");
    return false;
  }
  try {
    WriteResolution(store, resolution, false);
  } catch (const ProgramEnd&) {
    EndWithResolutionPending(store, journal);
  }
  if (int error = journal.Clear(); error != 0) {
    try {
      FileRunTimeError(error, ShownPath(store, journal.path()), true);
    } catch (const ProgramEnd&) {
      EndWithResolutionPending(store, journal);
    }
  }
  if (ownPlayer) *ownPlayer = resolution.player;
  if (ownSettings) *ownSettings = merged;
  return true;
}

// Stores what a journal holds: its resolution written again, then its
// pending turns. Gives false when turns stay pending.
bool StoreJournal(DataStore& store, JournalFile& journal, PlayerRecord* ownPlayer, GameSettings* ownSettings) {
  JournalContents contents;
  if (int error = journal.Read(contents); error != 0) {
    LogOnce(store, journal.path(), "Could not read " + ShownPath(store, journal.path()) + ": " + FileErrorText(error));
    return false;
  }
  const Pending pending = PendingOf(contents);
  if (pending.damaged) {
    LogOnce(store, journal.path(), ShownPath(store, journal.path()) + " holds entries that cannot be read; it is left for the sysop.");
    return false;
  }
  if (pending.resolution) {
    try {
      WriteResolution(store, *pending.resolution, true);
    } catch (const ProgramEnd&) {
      EndWithResolutionPending(store, journal);
    }
    if (pending.turns.empty()) {
      if (int error = journal.Clear(); error != 0) {
        try {
          FileRunTimeError(error, ShownPath(store, journal.path()), true);
        } catch (const ProgramEnd&) {
          EndWithResolutionPending(store, journal);
        }
      }
    }
    if (ownPlayer && pending.resolution->position >= 0) *ownPlayer = pending.resolution->player;
    if (ownSettings && pending.resolution->settings) *ownSettings = *pending.resolution->settings;
  }
  if (pending.turns.empty()) return true;
  return Resolve(store, journal, pending, ownPlayer, ownSettings);
}

constexpr int kDyingOwnerWaitMilliseconds = 10000;
constexpr int kDyingOwnerPollMilliseconds = 50;

}  // namespace

std::vector<std::uint8_t> EncodeTurnResult(const TurnResult& turn) {
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(turn.playerNumber));
  out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(turn.playerNumber) >> 8));
  const std::string name = turn.playerName.substr(0, kPlayerNameCapacity);
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.resize(3 + kPlayerNameCapacity, 0);
  PutReal(out, turn.score);
  PutReal(out, turn.jackpot);
  out.push_back(turn.jackpotWon ? 1 : 0);
  return out;
}

std::optional<TurnResult> DecodeTurnResult(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kTurnPayloadSize) return std::nullopt;
  TurnResult turn;
  turn.playerNumber = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
  if (bytes[2] > kPlayerNameCapacity || bytes[kTurnPayloadSize - 1] > 1) return std::nullopt;
  turn.playerName.assign(reinterpret_cast<const char*>(bytes.data() + 3), bytes[2]);
  turn.score = GetReal(bytes, 3 + kPlayerNameCapacity);
  turn.jackpot = GetReal(bytes, 9 + kPlayerNameCapacity);
  turn.jackpotWon = bytes[kTurnPayloadSize - 1] == 1;
  return turn;
}

std::vector<std::uint8_t> EncodeTurnResolution(const TurnResolution& resolution) {
  std::vector<std::uint8_t> out;
  const auto position = static_cast<std::uint32_t>(resolution.position);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(position >> (8 * i)));
  const auto player = resolution.player.Encode();
  out.insert(out.end(), player.begin(), player.end());
  out.push_back(resolution.settings ? 1 : 0);
  const auto settings = resolution.settings ? resolution.settings->Encode() : GameSettings{}.Encode();
  out.insert(out.end(), settings.begin(), settings.end());
  return out;
}

std::optional<TurnResolution> DecodeTurnResolution(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kResolutionPayloadSize) return std::nullopt;
  TurnResolution resolution;
  std::uint32_t position = 0;
  for (int i = 3; i >= 0; --i) position = (position << 8) | bytes[static_cast<std::size_t>(i)];
  resolution.position = static_cast<std::int32_t>(position);
  if (resolution.position < -1 || resolution.position >= kMaxPlayers) return std::nullopt;
  resolution.player = PlayerRecord::Decode(bytes.subspan<4, kPlayerRecordSize>());
  const std::uint8_t hasSettings = bytes[4 + kPlayerRecordSize];
  if (hasSettings > 1) return std::nullopt;
  if (hasSettings == 1) {
    resolution.settings = GameSettings::Decode(bytes.subspan<5 + kPlayerRecordSize, kGameSettingsSize>());
  }
  return resolution;
}

void ApplyTurnResult(const TurnResult& turn, PlayerRecord& player, GameSettings& settings) {
  SixByteReal gain = turn.score;
  if (turn.jackpotWon) {
    gain = settings.JackpotAmount;
    settings.JackpotAmount = SixByteReal::FromDouble(kJackpotSeed);
  } else if (turn.jackpot.ToDouble() != 0) {
    settings.JackpotAmount = settings.JackpotAmount + turn.jackpot;
  }
  if (gain.ToDouble() != 0) {
    player.TodayScore = player.TodayScore + gain;
    player.TotalScore = player.TotalScore + gain;
  }
}

void SetTurnJournalNode(DataStore& store, int node) { store.journal.node = node; }

bool RecordTurn(DataStore& store, const TurnResult& turn, std::string& whyNot) {
  TurnJournal& own = store.journal;
  if (!own.file.IsOpen()) {
    const std::string directory = JournalDirectory(store);
    int error = MakeDirectory(directory);
    if (error == EEXIST) error = JournalDirectoryState(store);
    if (error == 0) {
      const std::string path = directory + "/node" + std::to_string(own.node) + "-" +
                               std::to_string(static_cast<long>(::getpid())) + kJournalSuffix;
      error = own.file.Create(path);
      if (error != 0) whyNot = ShownPath(store, path) + ": " + FileErrorText(error);
    } else {
      whyNot = ShownPath(store, directory) + ": " + FileErrorText(error);
    }
    if (error != 0) return false;
    own.nextSequence = 1;
  }
  JournalEntry entry{JournalEntryKind::Turn, own.nextSequence, EncodeTurnResult(turn)};
  if (int error = own.file.Append(entry); error != 0) {
    whyNot = ShownPath(store, own.file.path()) + ": " + FileErrorText(error);
    return false;
  }
  ++own.nextSequence;
  own.pending = true;
  return true;
}

bool HasRecordedTurns(const DataStore& store) { return store.journal.pending; }

std::string TurnJournalDirectory(const DataStore& store) { return JournalDirectory(store); }

int TurnJournalDirectoryFault(const DataStore& store) {
  const int state = JournalDirectoryState(store);
  return state == ENOENT ? 0 : state;
}

std::string TurnJournalPath(const DataStore& store) {
  return store.journal.file.IsOpen() ? store.journal.file.path() : std::string();
}

bool StoreRecordedTurns(DataStore& store, PlayerRecord& player, GameSettings& settings) {
  TurnJournal& own = store.journal;
  if (!own.pending) return true;
  bool stored = false;
  WithNodeLock(store, DataFile::Settings, [&] { stored = StoreJournal(store, own.file, &player, &settings); });
  own.pending = !stored;
  return stored;
}

void RecoverTurnJournals(DataStore& store) {
  if (store.journal.recovering) return;
  const std::vector<std::string> names = JournalNames(store);
  if (names.empty()) return;
  store.journal.recovering = true;
  struct Done {
    bool& recovering;
    ~Done() { recovering = false; }
  } done{store.journal.recovering};
  const std::string own = TurnJournalPath(store);
  // First every resolution a writer left half written, then the turns of
  // the journals whose process is gone: a resolution holds the records as
  // they were when it was made, so it must be written again before any
  // other write, or it would undo that write.
  struct Found {
    std::unique_ptr<JournalFile> journal;
    bool gone = false;
  };
  std::vector<Found> found;
  for (const std::string& name : names) {
    const std::string path = JournalDirectory(store) + "/" + name;
    if (path == own) continue;
    auto journal = std::make_unique<JournalFile>();
    bool gone = false;
    if (journal->OpenIfAbandoned(path, gone) != 0) continue;
    if (!gone) {
      // A live process holds a resolution only while it holds the node
      // lock, which this one holds now: that process is on its way out
      // (killed in the middle of its write, its files not all closed yet).
      // A live journal without one is its owner's.
      std::vector<std::uint8_t> bytes;
      if (ReadWholeFile(path, bytes, kJournalFileLimit) != 0) continue;
      const Pending pending = PendingOf(DecodeJournal(bytes));
      if (!pending.resolution) continue;
      const long long start = TheClock().SteadyMilliseconds();
      while (!gone && TheClock().SteadyMilliseconds() - start < kDyingOwnerWaitMilliseconds) {
        DataFilesPause(store, kDyingOwnerPollMilliseconds);
        (void)journal->OpenIfAbandoned(path, gone);  // `gone` says what the wait needs
      }
      if (!gone && (!pending.turns.empty() || journal->OpenUnlocked(path) != 0)) {
        LogOnce(store, path, path + " holds a resolution, but its process still runs; it is left as it is.");
        continue;
      }
    }
    found.push_back({std::move(journal), gone});
  }
  for (bool resolutions : {true, false}) {
    for (Found& f : found) {
      if (!f.journal->IsOpen()) continue;
      JournalContents contents;
      if (f.journal->Read(contents) != 0) continue;
      if (PendingOf(contents).resolution.has_value() != resolutions) continue;
      const bool stored = StoreJournal(store, *f.journal, nullptr, nullptr);
      if (stored && f.gone) {
        (void)f.journal->Remove();  // its turns are stored: removing it is tidying
      } else if (!f.gone) {
        f.journal->Close();  // its dying owner's, emptied
      }
    }
  }
}

std::vector<AbandonedJournal> AbandonedTurnJournals(const DataStore& store) {
  std::vector<AbandonedJournal> found;
  for (const std::string& name : JournalNames(store)) {
    const std::string path = JournalDirectory(store) + "/" + name;
    JournalFile journal;
    bool gone = false;
    if (journal.OpenIfAbandoned(path, gone) != 0 || !gone) continue;
    JournalContents contents;
    if (journal.Read(contents) != 0) continue;
    const Pending pending = PendingOf(contents);
    const std::size_t turns = pending.turns.size() + (pending.resolution ? 1 : 0);
    if (turns == 0 && !pending.damaged) continue;
    found.push_back({path, pending.turns.size(), pending.damaged});
  }
  return found;
}

void TurnJournal::Reset() {
  file.Close();
  nextSequence = 1;
  pending = false;
  reported.clear();
  recovering = false;
}

void CloseTurnJournal(DataStore& store) {
  TurnJournal& own = store.journal;
  if (!own.file.IsOpen()) return;
  JournalContents contents;
  if (!own.pending && own.file.Read(contents) == 0 && contents.entries.empty()) {
    (void)own.file.Remove();  // empty: one left behind is read as nothing pending
  } else {
    own.file.Close();
  }
}

}  // namespace fm
