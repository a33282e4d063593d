// One visitor's login against a door directory's accounts: a claim of a
// free name, or a name's password checked, with the limits on both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/web_accounts.h"

namespace fm::accounts {

// NewName: the name is free and the login may not claim it (a returning
// visitor's typo must not claim a new player): the visitor is asked to
// confirm.
enum class LoginResult { Playing, Claimed, NewName, NoMatch, Throttled, ClaimLimit, BadPassword, Unavailable };


struct LoginAnswer {
  LoginResult result = LoginResult::Unavailable;
  std::string name;     // the account's name as claimed, when admitted
  std::string message;  // for the visitor
  std::string problem;  // for the log, when the files failed
  std::string why;      // for the log, what a refusal was (never shown to the visitor)
  bool admitted() const { return result == LoginResult::Playing || result == LoginResult::Claimed; }
};

// `name` has been checked as a visitor name; `isPlayer` says whether the
// player file has a player of that name; `now` is Unix time.
LoginAnswer LogIn(const std::string& directory, const std::string& name, std::string_view password,
                  const std::string& address, bool isPlayer, std::int64_t now, const LimitSettings& settings,
                  const LoginWish& wish = {});

}  // namespace fm::accounts
