#include "base/log_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/cp437.h"

namespace fm {

std::string LogStamp(const CalendarDate& date, const TimeOfDay& time) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", date.year, date.month, date.day, time.hours,
                time.minutes, time.seconds);
  return stamp;
}

std::string LogText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 7 || byte == 9 || (byte >= 0x20 && byte < 0x7F))
      out += c;
    else
      AppendUtf8(out, kCp437Unicode[byte]);
  }
  out += '\n';
  return out;
}

std::string LogFileText(std::string_view cp437) {
  std::string text = LogText(cp437);
  text.erase(std::remove(text.begin(), text.end(), '\a'), text.end());
  return text;
}

}  // namespace fm
