// Damaged data files: any bytes decode into records whose texts stay within
// their capacities, and a decoded record encodes to bytes that decode to
// the same record again.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "datafiles/records.h"

namespace {

template <class Record, std::size_t Size>
void Check(const std::uint8_t* data, std::size_t size, void (*limits)(const Record&)) {
  std::array<std::uint8_t, Size> bytes{};
  std::copy_n(data, std::min(size, Size), bytes.begin());
  const Record first = Record::Decode(bytes);
  limits(first);
  const auto encoded = first.Encode();
  const Record second = Record::Decode(encoded);
  if (second.Encode() != encoded) std::abort();
}

void Within(const std::string& text, std::size_t capacity) {
  if (text.size() > capacity) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check<fm::PlayerRecord, fm::kPlayerRecordSize>(data, size, [](const fm::PlayerRecord& p) {
    Within(p.PlayerName, 30);
    Within(p.LastPlayed, 8);
    (void)p.TotalScore.ToDouble();
  });
  Check<fm::HighScoreTable, fm::kHighScoreTableSize>(data, size, [](const fm::HighScoreTable& t) {
    for (const auto& name : t.Names) Within(name, 30);
  });
  Check<fm::HallOfFame, fm::kHallOfFameSize>(data, size, [](const fm::HallOfFame& h) {
    Within(h.Month, 3);
    for (const auto& name : h.ChampionNames) Within(name, 30);
  });
  Check<fm::GameSettings, fm::kGameSettingsSize>(data, size, [](const fm::GameSettings& s) {
    Within(s.TodayHighName, 255);
    Within(s.CreatedMonth, 10);
    Within(s.TodayHighDate, 10);
    Within(s.SpareHolder1.Name, 30);
    Within(s.SpareHolder2.Date, 10);
  });
  return 0;
}
