#include "datafiles/maintenance.h"

#include <cerrno>
#include <vector>

#include "base/run_time_error.h"
#include "datafiles/data_check.h"
#include "datafiles/node_lock.h"
#include "storage/file_maintenance.h"

namespace fm {

DeletedPlayer DeletePlayer(const std::string& name) {
  DeletedPlayer result;
  const std::string wanted = CleanPlayerName(name);
  // The file in hand, named in a run-time error.
  std::string inHand;
  try {
    WithNodeLock(DataFile::Players, [&] {
      inHand = DataFilePath(DataFile::Players);
      const std::string path = DataFilePath(DataFile::Players);
      std::vector<std::uint8_t> bytes;
      int error = ReadWholeFile(path, bytes);
      if (error == ENOENT) return;
      if (error != 0) FileRunTimeError(error, path, true);
      const std::size_t whole = bytes.size() / kPlayerRecordSize;
      std::size_t gone = whole;
      for (std::size_t i = 0; i < whole && gone == whole; ++i) {
        PlayerRecord p = PlayerRecord::Decode(
            std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data() + i * kPlayerRecordSize, kPlayerRecordSize));
        if (SamePlayerName(p.PlayerName, wanted)) {
          gone = i;
          result.record = p;
        }
      }
      if (gone == whole) return;
      result.found = true;
      result.place = static_cast<std::int32_t>(gone);
      // The records after it move up; a torn tail stays behind them as it was.
      std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(gone * kPlayerRecordSize));
      for (std::size_t i = gone + 1; i < whole; ++i) {
        PlayerRecord p = PlayerRecord::Decode(
            std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data() + i * kPlayerRecordSize, kPlayerRecordSize));
        p.RecordNumber = static_cast<std::int16_t>(i - 1);
        const auto encoded = p.Encode();
        out.insert(out.end(), encoded.begin(), encoded.end());
      }
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(whole * kPlayerRecordSize), bytes.end());
      if (int failed = ReplaceFileKeepingOwner(path, out); failed != 0) FileRunTimeError(failed, path, true);
      result.playersLeft = static_cast<std::int32_t>(whole - 1);
      inHand = DataFilePath(DataFile::HighScores);
      RebuildHighScores();
    });
  } catch (ProgramEnd& end) {
    if (end.file.empty()) end.file = inHand;
    throw;
  }
  return result;
}

void StartNewGame() {
  // The file in hand, named in a run-time error.
  std::string inHand;
  try {
    WithNodeLock(DataFile::HighScores, [&] {
      inHand = DataFilePath(DataFile::HighScores);
      EraseDataFile(DataFile::HighScores);
      inHand = DataFilePath(DataFile::Players);
      EraseDataFile(DataFile::Players);
      inHand = DataFilePath(DataFile::HighScores);
      LoadHighScores();
    });
  } catch (ProgramEnd& end) {
    if (end.file.empty()) end.file = inHand;
    throw;
  }
}

}  // namespace fm
