#include "datafiles/maintenance.h"

#include <cerrno>
#include <vector>

#include "base/run_time_error.h"
#include "datafiles/data_check.h"
#include "datafiles/node_lock.h"
#include "storage/file_maintenance.h"

namespace fm {

RemovedPlayers RemovePlayers(DataStore& store, const std::function<bool(const PlayerRecord&)>& remove) {
  RemovedPlayers result;
  // The file in hand, named in a run-time error.
  std::string inHand;
  try {
    WithNodeLock(store, DataFile::Players, [&] {
      inHand = DataFilePath(store, DataFile::Players);
      const std::string path = DataFilePath(store, DataFile::Players);
      std::vector<std::uint8_t> bytes;
      int error = ReadWholeFile(path, bytes);
      if (error == ENOENT) return;
      if (error != 0) FileRunTimeError(error, ShownPath(store, path), true);
      const std::size_t whole = bytes.size() / kPlayerRecordSize;
      std::vector<std::uint8_t> out;
      out.reserve(bytes.size());
      std::int16_t kept = 0;
      for (std::size_t i = 0; i < whole; ++i) {
        PlayerRecord p = PlayerRecord::Decode(
            std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data() + i * kPlayerRecordSize, kPlayerRecordSize));
        if (remove(p)) {
          result.removed.push_back(p);
          continue;
        }
        p.RecordNumber = kept++;
        const auto encoded = p.Encode();
        out.insert(out.end(), encoded.begin(), encoded.end());
      }
      result.playersLeft = kept;
      if (result.removed.empty()) return;
      // A torn tail stays behind the records as it was.
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(whole * kPlayerRecordSize), bytes.end());
      if (int failed = ReplaceFileKeepingOwner(path, out); failed != 0) FileRunTimeError(failed, ShownPath(store, path), true);
      inHand = DataFilePath(store, DataFile::HighScores);
      RebuildHighScores(store);
    });
  } catch (ProgramEnd& end) {
    if (end.file.empty()) end.file = ShownPath(store, inHand);
    throw;
  }
  return result;
}

DeletedPlayer DeletePlayer(DataStore& store, const std::string& name) {
  const std::string wanted = CleanPlayerName(name);
  DeletedPlayer result;
  std::int32_t place = 0;
  const RemovedPlayers removed = RemovePlayers(store, [&](const PlayerRecord& p) {
    if (result.found) return false;
    if (SamePlayerName(p.PlayerName, wanted)) {
      result.found = true;
      result.place = place;
      return true;
    }
    ++place;
    return false;
  });
  if (result.found) {
    result.record = removed.removed.front();
    result.playersLeft = removed.playersLeft;
  }
  return result;
}

void StartNewGame(DataStore& store) {
  // The file in hand, named in a run-time error.
  std::string inHand;
  try {
    WithNodeLock(store, DataFile::HighScores, [&] {
      inHand = DataFilePath(store, DataFile::HighScores);
      EraseDataFile(store, DataFile::HighScores);
      inHand = DataFilePath(store, DataFile::Players);
      EraseDataFile(store, DataFile::Players);
      inHand = DataFilePath(store, DataFile::HighScores);
      LoadHighScores(store);
    });
  } catch (ProgramEnd& end) {
    if (end.file.empty()) end.file = ShownPath(store, inHand);
    throw;
  }
}

}  // namespace fm
