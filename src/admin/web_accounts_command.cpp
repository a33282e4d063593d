// flintmarlin-admin web: the sysop's side of the web front's accounts.
#include <nlohmann/json.hpp>

#include <ctime>
#include <string>

#include "accounts/accounts_file.h"
#include "accounts/password_hash.h"
#include "accounts/web_accounts.h"
#include "admin/admin.h"
#include "admin/commands.h"
#include "datafiles/datafiles.h"
#include "web/web_session.h"

namespace fm::admin {

namespace {

// Joins the words from `from` on with single spaces, so that a name of several words needs no
// quotes: "link Red Baron" from 1 gives "Red Baron". If there are no words that far, the result is
// empty.
std::string Words(const std::vector<std::string>& args, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < args.size(); ++i) text += (text.empty() ? "" : " ") + args[i];
  return text;
}

// The player of that name in the player file, as stored.
std::optional<std::string> PlayerNamed(const DataStore& store, const std::string& name) {
  std::optional<std::string> found;
  ScanPlayers(store, [&](std::int16_t, const PlayerRecord& p) {
    if (SamePlayerName(p.PlayerName, name)) found = p.PlayerName;
    return !found;
  });
  return found;
}

int List(const CommandContext& io) {
  const accounts::Loaded loaded = accounts::ReadAccountsFile(".");
  if (!loaded.problem.empty()) return io.Problem(loaded.problem);
  if (io.json) {
    Json list = Json::array();
    for (const accounts::Account& a : loaded.accounts.list)
      list.push_back({{"name", a.name}, {"claimed", UtcDay(a.claimed)}, {"linked", a.linked},
                      {"player", PlayerNamed(io.store, a.name).has_value()}});
    io.Put(list);
    return kExitDone;
  }
  if (loaded.accounts.list.empty()) {
    io.out << "No web accounts in " << accounts::kAccountsFileName << ".\n";
    return kExitDone;
  }
  io.out << "Name                            Claimed     How\n";
  for (const accounts::Account& a : loaded.accounts.list) {
    std::string name = a.name;
    if (name.size() < 30) name.append(30 - name.size(), ' ');
    io.out << name << "  " << UtcDay(a.claimed) << "  "
           << (a.linked ? "linked by the sysop" : "claimed on the web")
           << (PlayerNamed(io.store, a.name) ? "" : " (no player yet)") << "\n";
  }
  io.out << loaded.accounts.list.size() << (loaded.accounts.list.size() == 1 ? " account.\n" : " accounts.\n");
  return kExitDone;
}

// A new password is made here and shown once: it never passes through a
// command line or a log.
int ShowPassword(const CommandContext& io, const std::string& name, const std::string& password,
                 const std::string& done) {
  if (io.json) {
    io.Put(Json{{"name", name}, {"password", password}});
  } else {
    io.out << done << "\nNew password for " << name << ": " << password
           << "\n(shown only now: give it to the player)\n";
  }
  return kExitDone;
}

int Link(const CommandContext& io, const std::string& typed) {
  const web::NameCheck check = web::CheckVisitorName(typed);
  if (!check.accepted()) return io.Refuse("\"" + typed + "\" cannot be a web name: " + check.problem);
  const std::optional<std::string> player = PlayerNamed(io.store, check.name);
  if (!player)
    return io.Problem("no player named \"" + check.name +
                      "\" on the board; a name that is not taken can be claimed on the web as it is");
  const std::string password = accounts::GeneratedPassword();
  const std::optional<std::string> hash = accounts::HashPassword(password);
  if (password.empty() || !hash) return io.Problem("cannot make a password (libsodium)");
  bool had = false;
  const std::string problem = accounts::ChangeAccounts(".", [&](accounts::Accounts& list, accounts::Limits&) {
    if (accounts::FindAccount(list, *player) != nullptr) {
      had = true;
      return false;
    }
    list.list.push_back(accounts::Account{*player, *hash, static_cast<std::int64_t>(std::time(nullptr)), true});
    return true;
  });
  if (!problem.empty()) return io.Problem(problem);
  if (had) return io.Problem(*player + " has a web account already; web reset-password gives it a new password");
  return ShowPassword(io, *player, password, "Linked " + *player + " to the web front.");
}

int ResetPassword(const CommandContext& io, const std::string& name) {
  const std::string password = accounts::GeneratedPassword();
  const std::optional<std::string> hash = accounts::HashPassword(password);
  if (password.empty() || !hash) return io.Problem("cannot make a password (libsodium)");
  std::string found;
  const std::string problem = accounts::ChangeAccounts(".", [&](accounts::Accounts& list, accounts::Limits& limits) {
    accounts::Account* account = accounts::FindAccount(list, name);
    if (account == nullptr) return false;
    account->hash = *hash;
    found = account->name;
    accounts::NoteSuccess(limits, found);  // the guesses held against it are forgotten
    return true;
  });
  if (!problem.empty()) return io.Problem(problem);
  if (found.empty()) return io.Problem("no web account named \"" + name + "\"; nothing was changed");
  return ShowPassword(io, found, password, "The password of " + found + " is changed.");
}

int Delete(const CommandContext& io, const std::string& name) {
  std::string found;
  const std::string problem = accounts::ChangeAccounts(".", [&](accounts::Accounts& list, accounts::Limits&) {
    if (const accounts::Account* account = accounts::FindAccount(list, name)) found = account->name;
    return accounts::RemoveAccount(list, name);
  });
  if (!problem.empty()) return io.Problem(problem);
  if (found.empty()) return io.Problem("no web account named \"" + name + "\"; nothing was changed");
  if (io.json) {
    io.Put(Json{{"deleted", found}});
  } else {
    io.out << "Deleted the web account of " << found << "; the player's record stays (" << kProgram
           << " delete removes it).\n";
  }
  return kExitDone;
}

}  // namespace

int WebCommand(const CommandContext& io) {
  const std::string what = io.args.empty() ? "" : io.args[0];
  const std::string name = Words(io.args, 1);
  if (what == "list") {
    if (io.args.size() > 1) return io.Refuse("web list takes no more words");
    return List(io);
  }
  if (what != "link" && what != "reset-password" && what != "delete")
    return io.Refuse(std::string("usage: ") + kWebSynopsis);
  if (name.empty()) return io.Refuse("web " + what + " takes the player's name: web " + what + " NAME");
  const std::string cp437 = Utf8ToCp437(name);
  if (what == "link") return Link(io, cp437);
  if (what == "reset-password") return ResetPassword(io, cp437);
  return Delete(io, cp437);
}

}  // namespace fm::admin
