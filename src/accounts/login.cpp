#include "accounts/login.h"

#include "accounts/accounts_file.h"
#include "accounts/password_hash.h"

namespace fm::accounts {

namespace {

LoginAnswer Answer(LoginResult result, std::string_view message) { return {result, "", std::string(message), "", ""}; }

LoginAnswer Unavailable(const std::string& problem) {
  return {LoginResult::Unavailable, "", std::string(kUnavailableMessage), problem, ""};
}

LoginAnswer Failed(const std::string& directory, const std::string& name, const std::string& address,
                   std::int64_t now, const LimitSettings& settings, std::string_view why) {
  const std::string problem = ChangeAccounts(directory, [&](Accounts&, Limits& limits) {
    NoteFailure(limits, name, address, now, settings);
    return false;
  });
  if (!problem.empty()) return Unavailable(problem);
  LoginAnswer answer = Answer(LoginResult::NoMatch, kNoMatchMessage);
  answer.why = std::string(why);
  return answer;
}

}  // namespace

LoginAnswer LogIn(const std::string& directory, const std::string& name, std::string_view password,
                  const std::string& address, bool isPlayer, std::int64_t now, const LimitSettings& settings,
                  const LoginWish& wish) {
  if (!PasswordAcceptable(password)) return Answer(LoginResult::BadPassword, kBadPasswordMessage);
  if (!wish.newPassword.empty() && !PasswordAcceptable(wish.newPassword))
    return Answer(LoginResult::BadPassword, kBadPasswordMessage);
  Standing standing = Standing::Throttled;
  std::string hash, accountName;
  // Whether a right password has wrong ones of the name's to forget, or an
  // address to make known: most logins have neither, and then the files
  // are not taken again.
  bool failuresToForget = false;
  std::string problem = ChangeAccounts(directory, [&](Accounts& accounts, Limits& limits) {
    Forget(limits, now, settings);
    Limits forgotten = limits;
    NoteSuccess(forgotten, name);
    NoteLogin(forgotten, name, address, now);
    failuresToForget = !(forgotten == limits);
    standing = StandingOf(accounts, limits, name, isPlayer, address, now, settings);
    if (const Account* account = FindAccount(accounts, name)) {
      hash = account->hash;
      accountName = account->name;
    }
    return false;
  });
  if (!problem.empty()) return Unavailable(problem);

  switch (standing) {
    case Standing::Throttled:
      return Answer(LoginResult::Throttled, kThrottledMessage);
    case Standing::ClaimLimit:
      return Answer(LoginResult::ClaimLimit, kClaimLimitMessage);
    case Standing::BbsCaller: {
      {
        HashTurn turn(directory);
        SpendACheck(password);
      }
      return Failed(directory, name, address, now, settings, "a player's name without a web account");
    }
    case Standing::Account: {
      bool matches = false;
      {
        HashTurn turn(directory);
        matches = PasswordMatches(hash, password);
      }
      if (!matches) return Failed(directory, name, address, now, settings, "a wrong password");
      if (!wish.newPassword.empty()) {
        std::optional<std::string> changed;
        {
          HashTurn turn(directory);
          changed = HashPassword(wish.newPassword);
        }
        if (!changed) return Unavailable("cannot hash a password (out of memory?)");
        problem = ChangeAccounts(directory, [&](Accounts& accounts, Limits& limits) {
          NoteSuccess(limits, name);
          NoteLogin(limits, name, address, now);
          // Gone meanwhile (the sysop's `web delete`): nothing to change.
          Account* account = FindAccount(accounts, name);
          if (account) account->hash = *changed;
          return true;
        });
        if (!problem.empty()) return Unavailable(problem);
        return {LoginResult::Playing, accountName, "", "", ""};
      }
      if (!failuresToForget) return {LoginResult::Playing, accountName, "", "", ""};
      problem = ChangeAccounts(directory, [&](Accounts&, Limits& limits) {
        NoteSuccess(limits, name);
        NoteLogin(limits, name, address, now);
        return false;
      });
      if (!problem.empty()) return Unavailable(problem);
      return {LoginResult::Playing, accountName, "", "", ""};
    }
    case Standing::Free:
      break;
  }

  if (!wish.mayClaim) {
    // As long as a wrong password takes, so that the answer's time does not
    // tell a free name from a taken one.
    {
      HashTurn turn(directory);
      SpendACheck(password);
    }
    return {LoginResult::NewName, name, NewNameMessage(name), "", ""};
  }

  std::optional<std::string> made;
  {
    HashTurn turn(directory);
    made = HashPassword(password);
  }
  if (!made) return Unavailable("cannot hash a password (out of memory?)");
  // Another visitor may have claimed the name, or this address its day's
  // last name, while the hash was made: the standing is taken again.
  problem = ChangeAccounts(directory, [&](Accounts& accounts, Limits& limits) {
    standing = StandingOf(accounts, limits, name, isPlayer, address, now, settings);
    if (standing != Standing::Free) return false;
    accounts.list.push_back(Account{name, *made, now, false});
    NoteClaim(limits, address, now);
    NoteLogin(limits, name, address, now);
    return true;
  });
  if (!problem.empty()) return Unavailable(problem);
  if (standing == Standing::ClaimLimit) return Answer(LoginResult::ClaimLimit, kClaimLimitMessage);
  if (standing == Standing::Throttled) return Answer(LoginResult::Throttled, kThrottledMessage);
  if (standing != Standing::Free)
    return Failed(directory, name, address, now, settings, "a name claimed by another visitor meanwhile");
  return {LoginResult::Claimed, name, "", "", ""};
}

}  // namespace fm::accounts
