// The high-score ranking a store keeps of the player file, so that a
// rebuild of the high scores reads only what it has not seen: the players
// who can reach the table, as this process last read them, for as long as
// no other process changes the file (an inotify watch tells).
//
// A search ranks the records it passes, and a rebuild reads only the
// records not ranked yet. It keeps the best kHighScorePlaces + 1, one more
// than the table holds, so that this process's own writes to one record
// (the caller's) need no new reading: that record is then held apart, and
// the best ten of the others stay known.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "datafiles/records.h"
#include "storage/file_watch.h"

namespace fm {

struct DataStore;  // datafiles/store.h

class HighScoreRanking {
 public:
  using PlayerBytes = std::span<const std::uint8_t, kPlayerRecordSize>;

  // Begins anew from the first record of the player file at `path`,
  // watching it from now on, so that a change during the reading is heard.
  // Gives whether it can be watched.
  bool Start(const std::string& path);
  // Goes on with what is known when it still holds, else starts anew;
  // gives whether the file is watched.
  bool Resume(const std::string& path);
  // The records 0 to RankedCount() - 1 are ranked.
  std::int32_t RankedCount() const { return ranked_; }
  // A reading of the records from RankedCount() on begins: counted, and
  // nothing known holds until it ends with the count of records ranked and
  // whether the file was watched all along.
  void BeginReading();
  void EndReading(std::int32_t ranked, bool watching);

  // The table from the ranked players: merged in file order, which gives
  // the table a merge of every player would.
  HighScoreTable Table() const;

  // Around every write of a player record by this process, under the lock.
  void BeforeOwnWrite();
  void AfterOwnWrite(std::int32_t position, const PlayerRecord& written);

  // How often the rebuilds have read the player file.
  std::int32_t Reads() const { return reads_; }
  // Knows nothing, counts no reads.
  void Reset();

  // Takes the records of one reading, in file order from the first one not
  // ranked yet, the way MergeIntoHighScores ranks (a score that reaches a
  // place goes above it). A score below the last kept is passed over with
  // one comparison and nothing decoded.
  class Reading {
   public:
    Reading(const DataStore& store, HighScoreRanking& ranking) : store_(store), r_(ranking) { Reset(); }
    // Inline and small, as nearly every record goes no further.
    void Take(std::int32_t position, PlayerBytes bytes) {
      // A smaller exponent is a smaller magnitude, or zero; enough once the
      // last kept is above zero.
      if (PlayerTotalScoreBytes(bytes)[0] < lowestExponent_) return;
      const std::int64_t key = SixByteReal::OrderKeyOf(PlayerTotalScoreBytes(bytes));
      if (key >= lowest_) Place(position, bytes, key);
    }

   private:
    [[gnu::noinline]] void Place(std::int32_t position, PlayerBytes bytes, std::int64_t key);
    void Reset() {
      lowest_ = r_.keys_.size() < kKeep ? std::numeric_limits<std::int64_t>::min() : r_.keys_.back();
      lowestExponent_ = lowest_ > 0 ? SixByteReal::ExponentOfOrderKey(lowest_) : std::uint8_t{0};
    }
    const DataStore& store_;  // whose player file is read
    HighScoreRanking& r_;
    std::int64_t lowest_;
    std::uint8_t lowestExponent_;  // the exponent byte of lowest_ when above zero
  };

 private:
  static constexpr std::size_t kKeep = kHighScorePlaces + 1;

  struct RankedPlayer {
    std::int32_t position = -1;
    std::string name;
    SixByteReal score;
  };

  void Forget();
  // Forgets, and drops every player ranked so far.
  void ForgetRanked();

  FileChangeWatch watch_;
  bool valid_ = false;
  std::int32_t ranked_ = 0;         // records 0 to ranked_ - 1 are ranked
  std::vector<RankedPlayer> best_;  // in the table's order, a later player above an equal score
  std::vector<std::int64_t> keys_;  // their scores' order keys
  std::int32_t own_ = -1;           // the record this process writes, once it has
  RankedPlayer ownPlayer_;
  std::int32_t reads_ = 0;
};

}  // namespace fm
