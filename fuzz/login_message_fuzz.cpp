// A visitor's first message, whatever it holds: an accepted login has a
// name of 1 to 30 characters that cannot break a line of the drop file,
// and a password of an accepted length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "accounts/web_accounts.h"
#include "web/web_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const fm::web::LoginRequest login = fm::web::ParseLoginMessage(line);
  if (login.accepted() == login.name.empty()) std::abort();
  if (login.accepted()) {
    if (login.name.size() > fm::web::kLongestName) std::abort();
    if (login.name.front() == ' ' || login.name.back() == ' ') std::abort();
    for (char c : login.name)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    if (!fm::accounts::PasswordAcceptable(login.password)) std::abort();
  }
  return 0;
}
