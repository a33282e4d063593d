// Web accounts: a web visitor's name and password hash, and the limits on
// guessing and on claiming names. What is decided here is pure: the files
// that hold it are read and written by accounts_file.h, the hashing is
// done by password_hash.h.
//
// The accounts file, web-accounts.json in the door's directory:
//   {"version": 1, "accounts": [
//     {"name": "Ann Smith", "hash": "$argon2id$v=19$m=19456,t=2,p=1$...",
//      "claimed": 1766620800, "linked": false}, ...]}
// `claimed` is the second (Unix time) the name was claimed or linked;
// `linked` marks a BBS caller's name the sysop opened to the web.
//
// The limits file, web-limits.json beside it, is the short memory of the
// guesses and claims:
//   {"version": 1,
//    "names": {"ann smith": {"failures": 2, "since": 1766620800}},
//    "addresses": {"192.0.2.7": {"failures": 0, "since": 1766620800,
//                                "claims": 1, "claims_since": 1766620800}},
//    "logins": {"192.0.2.7 ann smith": 1766620800}}
// `logins` are the addresses a name has logged in from (the address, a
// blank, the name's key: the second of the latest login, renewed once a
// day), kept for kKnownLoginSeconds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fm::accounts {

inline constexpr std::string_view kAccountsFileName = "web-accounts.json";
inline constexpr std::string_view kLimitsFileName = "web-limits.json";
inline constexpr std::string_view kLockFileName = "web-accounts.lock";

inline constexpr std::size_t kShortestPassword = 8;
inline constexpr std::size_t kLongestPassword = 128;

struct Account {
  std::string name;  // as claimed (blanks made single), ASCII
  std::string hash;  // crypto_pwhash_str's text
  std::int64_t claimed = 0;
  bool linked = false;
  bool operator==(const Account&) const = default;
};

// What a login may do beyond playing: claim the name when it is free (a
// web visitor's may only once they have confirmed that they mean a new
// player: else the answer is NewName), and set a new password to play
// with from now on.
struct LoginWish {
  bool mayClaim = true;
  std::string newPassword;  // empty: the password stays
};

struct Accounts {
  std::vector<Account> list;
  bool operator==(const Accounts&) const = default;
};

// How often one may be wrong, and how many names one address may claim.
struct LimitSettings {
  int failuresPerName = 5;
  int failuresPerAddress = 20;
  std::int64_t failureWindowSeconds = 15 * 60;
  int claimsPerAddressPerDay = 3;  // 0: no names are claimed from the web
};

struct Count {
  int failures = 0;
  std::int64_t since = 0;  // the start of the failures' window
  int claims = 0;
  std::int64_t claimsSince = 0;  // the start of the claims' day
  bool operator==(const Count&) const = default;
};

struct Limits {
  std::map<std::string, Count> names;  // by NameKey
  std::map<std::string, Count> addresses;
  std::map<std::string, std::int64_t> logins;  // by LoginKey: the latest login's second
  bool operator==(const Limits&) const = default;
};

inline constexpr std::int64_t kKnownLoginSeconds = 90 * 24 * 60 * 60;
std::string LoginKey(std::string_view name, std::string_view address);

// A name compared as the game compares names: ASCII letter case aside.
std::string NameKey(std::string_view name);

const Account* FindAccount(const Accounts& accounts, std::string_view name);
Account* FindAccount(Accounts& accounts, std::string_view name);
// Removes the account of `name`; false when there is none.
bool RemoveAccount(Accounts& accounts, std::string_view name);

// ---- the files' text -------------------------------------------------------

struct ReadResult {
  Accounts accounts;
  std::string problem;  // empty when the text was sound
};
// Damaged text gives a problem and no accounts, never a crash.
ReadResult ParseAccounts(std::string_view text);
std::string AccountsText(const Accounts& accounts);

// Damaged limits are forgotten (they are only a short memory).
Limits ParseLimits(std::string_view text);
std::string LimitsText(const Limits& limits);

// ---- the rules of a login --------------------------------------------------

// What a visitor who gives `name` (already checked as a visitor name) may
// have, before any password is looked at.
enum class Standing {
  Throttled,    // too many wrong passwords for the name or the address
  Account,      // a web account: its password decides
  BbsCaller,    // a player of the board's without an account: never from the web
  ClaimLimit,   // a free name, but this address claimed enough today
  Free,         // a free name this address may claim
};

// Whether wrong passwords hold a login back before anything else is looked
// at: the address's (unless the name has logged in from it), or the
// name's. A held name still lets in its owner: from an address it has
// logged in from, or from one that has given no wrong password lately, so
// that a stranger who guesses cannot shut the owner out; a wrong password
// from there holds that address for the name too.
bool Held(const Limits& limits, std::string_view name, std::string_view address, std::int64_t now,
          const LimitSettings& settings);

Standing StandingOf(const Accounts& accounts, const Limits& limits, std::string_view name, bool isPlayer,
                    std::string_view address, std::int64_t now, const LimitSettings& settings);

// The answers a visitor gets. A wrong password and a BBS caller's name get
// the same one, so the answer never tells whether a name exists.
inline constexpr std::string_view kNoMatchMessage = "That name and password do not match.";
inline constexpr std::string_view kThrottledMessage =
    "Too many wrong passwords: please wait a quarter of an hour and try again.";
inline constexpr std::string_view kClaimLimitMessage =
    "No more new names from your address today; please play with one you have.";
inline constexpr std::string_view kBadPasswordMessage = "A password is 8 to 128 characters.";
// A free name asked for without the wish to start a new player.
std::string NewNameMessage(std::string_view name);
inline constexpr std::string_view kBadLoginMessage = "Please give your name and password to play.";
// The accounts could not be read or written.
inline constexpr std::string_view kUnavailableMessage = "The game cannot start just now, sorry.";

// The password's length in characters (UTF-8), before anything else is
// looked at.
bool PasswordAcceptable(std::string_view password);

// The counts after a wrong password, a claim, a right password.
void NoteFailure(Limits& limits, std::string_view name, std::string_view address, std::int64_t now,
                 const LimitSettings& settings);
void NoteClaim(Limits& limits, std::string_view address, std::int64_t now);
void NoteSuccess(Limits& limits, std::string_view name);
// A login as `name` from `address`: the address is known to the name
// (renewed at most once a day, so that most logins change nothing).
void NoteLogin(Limits& limits, std::string_view name, std::string_view address, std::int64_t now);
// Entries whose windows have ended are dropped, and past `most` entries of
// a kind the oldest go, so that the file stays small whatever comes.
void Forget(Limits& limits, std::int64_t now, const LimitSettings& settings, std::size_t most = 10000);

}  // namespace fm::accounts
