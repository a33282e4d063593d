#include "datafiles/ranking.h"

#include <algorithm>

#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "datafiles/rules.h"

namespace fm {

void HighScoreRanking::Forget() {
  watch_.Stop();
  valid_ = false;
}

void HighScoreRanking::ForgetRanked() {
  Forget();
  ranked_ = 0;
  best_.clear();
  keys_.clear();
  own_ = -1;
}

bool HighScoreRanking::Start(const std::string& path) {
  ForgetRanked();
  return watch_.Start(path);
}

bool HighScoreRanking::Resume(const std::string& path) {
  if (valid_ && !watch_.Changed()) return true;
  return Start(path);
}

void HighScoreRanking::BeginReading() {
  ++reads_;
  valid_ = false;  // until the reading is whole
}

void HighScoreRanking::EndReading(std::int32_t ranked, bool watching) {
  ranked_ = ranked;
  valid_ = watching;
}

void HighScoreRanking::Reading::Place(std::int32_t position, PlayerBytes bytes, std::int64_t key) {
  if (position == r_.own_) return;
  const SixByteReal score = PlayerTotalScoreField(bytes);
  // A damaged score would take a place in the table and the bulletin.
  if (!ReachableAmount(score)) RequireRecordInBounds(store_, DataFile::Players, position, bytes);
  const auto place =
      std::find_if(r_.keys_.begin(), r_.keys_.end(), [&](std::int64_t k) { return key >= k; }) - r_.keys_.begin();
  r_.keys_.insert(r_.keys_.begin() + place, key);
  r_.best_.insert(r_.best_.begin() + place, RankedPlayer{position, std::string(PlayerNameField(bytes)), score});
  if (r_.keys_.size() > kKeep) {
    r_.keys_.pop_back();
    r_.best_.pop_back();
  }
  Reset();
}

HighScoreTable HighScoreRanking::Table() const {
  std::vector<const RankedPlayer*> players;
  for (const RankedPlayer& p : best_) players.push_back(&p);
  if (own_ >= 0) players.push_back(&ownPlayer_);
  std::sort(players.begin(), players.end(),
            [](const RankedPlayer* a, const RankedPlayer* b) { return a->position < b->position; });
  HighScoreTable table = ClearedHighScoreTable();
  for (const RankedPlayer* p : players) MergeIntoHighScores(table, p->name, p->score);
  return table;
}

void HighScoreRanking::BeforeOwnWrite() {
  if (valid_ && watch_.Changed()) Forget();
}

void HighScoreRanking::AfterOwnWrite(std::int32_t position, const PlayerRecord& written) {
  if (!valid_) return;
  if (own_ < 0) {
    own_ = position;
    for (std::size_t i = 0; i < best_.size(); ++i) {
      if (best_[i].position != position) continue;
      best_.erase(best_.begin() + static_cast<std::ptrdiff_t>(i));
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  } else if (own_ != position) {
    Forget();
    return;
  }
  if (position == ranked_) ranked_ = position + 1;  // appended behind the ranked records
  ownPlayer_ = RankedPlayer{position, written.PlayerName.substr(0, kPlayerNameCapacity), written.TotalScore};
  watch_.Settle();
}

void HighScoreRanking::Reset() {
  ForgetRanked();
  ownPlayer_ = RankedPlayer{};
  reads_ = 0;
}

}  // namespace fm
