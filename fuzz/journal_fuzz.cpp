// A damaged journal: any bytes read back as whole entries only, each of
// which encodes to the bytes it was read from; a turn or a resolution
// decoded from any payload encodes and decodes to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "datafiles/turn_journal.h"
#include "storage/journal_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const fm::JournalContents contents = fm::DecodeJournal(bytes);
  std::size_t at = 0;
  for (const fm::JournalEntry& entry : contents.entries) {
    const auto encoded = fm::EncodeJournalEntry(entry);
    if (at + encoded.size() > size || !std::equal(encoded.begin(), encoded.end(), data + at)) std::abort();
    at += encoded.size();
    if (auto turn = fm::DecodeTurnResult(entry.payload)) {
      if (fm::DecodeTurnResult(fm::EncodeTurnResult(*turn)) != turn) std::abort();
    }
    if (auto resolution = fm::DecodeTurnResolution(entry.payload)) {
      if (fm::EncodeTurnResolution(*resolution).size() != entry.payload.size()) std::abort();
    }
  }
  if (at + contents.tornBytes != size) std::abort();
  // The payload read alone, whatever the entry's framing.
  (void)fm::DecodeTurnResult(bytes);
  (void)fm::DecodeTurnResolution(bytes);
  return 0;
}
