// A visitor's query string, whatever it holds: an accepted name is 1 to 30
// characters that cannot break a line of the drop file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/web_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  const fm::web::NameCheck check = fm::web::VisitorNameFromQuery(query);
  if (check.accepted() == check.name.empty()) std::abort();
  if (check.accepted()) {
    if (check.name.size() > fm::web::kLongestName) std::abort();
    if (check.name.front() == ' ' || check.name.back() == ' ') std::abort();
    for (char c : check.name)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
  }
  return 0;
}
