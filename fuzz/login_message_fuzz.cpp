// A login request, whatever it holds: an accepted login has a name of 1 to
// 30 characters that cannot break a line of the drop file, and a password
// of an accepted length; its answer is one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "accounts/web_accounts.h"
#include "web/web_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const fm::web::CheckRequest request = fm::web::ParseCheckRequest(line);
  if (!request.id) return 0;
  const fm::web::LoginRequest& login = request.login;
  if (login.accepted() == login.name.empty()) std::abort();
  if (login.accepted()) {
    if (login.name.size() > fm::web::kLongestName) std::abort();
    if (login.name.front() == ' ' || login.name.back() == ' ') std::abort();
    for (char c : login.name)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    if (!fm::accounts::PasswordAcceptable(login.password)) std::abort();
  }
  const std::string answer = fm::web::CheckAnswerLine({*request.id, login.accepted(), login.name, login.problem, false});
  if (answer.find('\n') != answer.size() - 1) std::abort();
  return 0;
}
