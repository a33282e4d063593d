// Damaged data files for check and repair: the first byte picks the file,
// the rest is its content. Mending leaves only what cannot be mended, and
// mending the result again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "datafiles/data_check.h"
#include "datafiles/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr fm::DataFile kFiles[] = {fm::DataFile::Players, fm::DataFile::HighScores, fm::DataFile::HallOfFame,
                                     fm::DataFile::Settings};
  const fm::DataFile file = kFiles[data[0] % 4];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const fm::DataStore store;  // the findings name its files
  fm::CheckFileBytes(store, file, bytes);
  const std::vector<std::uint8_t> mended = fm::MendFileBytes(store, file, bytes, "Mar");
  for (const fm::Finding& f : fm::CheckFileBytes(store, file, mended)) {
    if (f.mendable) std::abort();
  }
  if (fm::MendFileBytes(store, file, mended, "Mar") != mended) std::abort();
  return 0;
}
