// The caller's key decoder and the cursor report reader on any bytes, in
// both character sets; the byte 0xFE stands for "no byte came in time".
// Keys never include DEL or LF (they become Backspace and Enter), and after
// a time-out the decoder waits for nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "door/caller_keys.h"
#include "door/charset_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint8_t kTimeOut = 0xFE;
  for (bool utf8 : {false, true}) {
    fm::CallerKeyDecoder decoder(utf8);
    fm::CursorReportReader reader;
    for (std::size_t i = 0; i < size; ++i) {
      if (std::optional<int> column = reader.Feed(data[i]); column && *column < 0) std::abort();
      const fm::CallerKeyDecoder::Keys keys =
          utf8 && data[i] == kTimeOut ? decoder.TimedOut() : decoder.Feed(data[i]);
      if (keys.count > 2) std::abort();
      for (int k = 0; k < keys.count; ++k) {
        if (keys.key[k] == 127 || keys.key[k] == 10) std::abort();
      }
    }
    if (decoder.TimedOut().count > 1 || decoder.Waiting()) std::abort();
  }
  return 0;
}
