// A login request, whatever it holds: an accepted login has a name of 1 to
// 30 characters that cannot break a line of the drop file, and a password
// of an accepted length; an accepted board's secret a tag and a secret; its
// answer is one line. And the same bytes as a linked board's name for its
// caller: a name played as is one of at most 30 characters ending in the
// whole tag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "accounts/linked_boards.h"
#include "accounts/web_accounts.h"
#include "web/web_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  for (std::string_view tag : {"GOLD", "ABCDEFGH"}) {
    const fm::web::NameCheck played = fm::web::BoardCallerName(line, tag);
    if (played.accepted() == played.name.empty()) std::abort();
    if (played.accepted() && (played.name.size() > fm::web::kLongestName ||
                              !played.name.ends_with("@" + std::string(tag)) || played.name.front() == '@'))
      std::abort();
    for (char c : played.name)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
  }
  const fm::web::CheckRequest request = fm::web::ParseCheckRequest(line);
  if (!request.id) return 0;
  const fm::web::LoginRequest& login = request.login;
  if (!request.board.empty()) {
    if (!login.accepted() || !login.name.empty() || !fm::accounts::NormalTag(request.board) ||
        login.password.empty() || login.password.size() > fm::accounts::kLongestPassword)
      std::abort();
    return 0;
  }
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
