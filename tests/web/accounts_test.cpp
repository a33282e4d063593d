// The rules of web accounts, on real files in a scratch directory and
// real argon2id hashes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "accounts/accounts_file.h"
#include "accounts/login.h"
#include "accounts/password_hash.h"
#include "accounts/web_accounts.h"
#include "support/pty_session.h"

namespace fm::accounts {
namespace {

namespace fs = std::filesystem;

// LogIn takes the time as an argument, so the tests pass this fixed clock plus an offset, and a
// day goes by without waiting.
constexpr std::int64_t kNow = 1'798'000'000;
constexpr std::int64_t kDay = 24 * 60 * 60;

// Reads the file as raw bytes, so it can be compared exactly. A file that cannot be opened gives
// an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sysop's link: an account for a BBS caller's name.
void Link(const std::string& directory, const std::string& name, const std::string& password) {
  // An ASSERT in a helper leaves only the helper: when hashing fails, Link returns early and the
  // calling test goes on without the account.
  const std::optional<std::string> hash = HashPassword(password);
  ASSERT_TRUE(hash);
  // ChangeAccounts answers with the text of a problem; an empty string means the change went
  // through.
  ASSERT_EQ(ChangeAccounts(directory,
                           [&](Accounts& accounts, Limits&) {
                             accounts.list.push_back(Account{name, *hash, kNow, true});
                             return true;
                           }),
            "");
}

// The steps run in order, their times rising.
struct Step {
  // Printed when the step fails, since all steps share one EXPECT.
  const char* what;
  std::string name;
  std::string password;
  std::string address;
  bool isPlayer;     // the player file has the name
  std::int64_t at;   // seconds after kNow
  LoginResult expected;
};

TEST(WebAccounts, TheRulesOfALoginInOrder) {
  test::TempDir dir;
  const std::string d = dir.path();
  Link(d, "Bob Linked", "bobs password");
  std::vector<Step> steps = {
      {"a free name is claimed", "Ann", "first password", "192.0.2.1", false, 0, LoginResult::Claimed},
      {"the right password, letter case aside", "ann", "first password", "192.0.2.9", true, 1, LoginResult::Playing},
      {"a wrong password", "Ann", "second password", "192.0.2.1", true, 2, LoginResult::NoMatch},
      {"a BBS caller's name cannot be claimed", "Sysop Sam", "first password", "192.0.2.1", true, 3,
       LoginResult::NoMatch},
      {"a linked BBS caller's name, its password", "Bob Linked", "bobs password", "192.0.2.1", true, 4,
       LoginResult::Playing},
      {"a linked name, a wrong password", "Bob Linked", "first password", "192.0.2.1", true, 5, LoginResult::NoMatch},
      {"too short a password", "Newcomer", "short", "192.0.2.1", false, 6, LoginResult::BadPassword},
  };
  // One address claims three names a day; others are not held up by it.
  for (const char* name : {"Claim One", "Claim Two"})
    steps.push_back({"claims from one address", name, "a password", "198.51.100.7", false, 10, LoginResult::Claimed});
  steps.push_back({"the day's last claim", "Claim Three", "a password", "198.51.100.7", false, 11, LoginResult::Claimed});
  steps.push_back({"one claim too many", "Claim Four", "a password", "198.51.100.7", false, 12, LoginResult::ClaimLimit});
  steps.push_back({"a known name from there still plays", "Claim One", "a password", "198.51.100.7", true, 13,
                   LoginResult::Playing});
  steps.push_back({"another address claims", "Claim Four", "a password", "198.51.100.8", false, 14,
                   LoginResult::Claimed});
  // Five wrong passwords for one name, from five addresses: the name is
  // held for a quarter of an hour to the addresses that have guessed, the
  // right password too; an address that has not guessed may try it once,
  // and its owner's address plays on.
  for (int i = 0; i < 4; ++i)
    steps.push_back({"guesses at a name", "Ann", "guess " + std::to_string(i) + "xx", "203.0.113." + std::to_string(i),
                     true, 100 + i, LoginResult::NoMatch});
  steps.push_back({"the name is held to a guesser", "Ann", "first password", "203.0.113.0", true, 110,
                   LoginResult::Throttled});
  steps.push_back({"a name without guesses is not held", "Nobody Here", "first password", "203.0.113.0", false,
                   110, LoginResult::Claimed});
  steps.push_back({"an address that has not guessed tries", "Ann", "guess xx", "192.0.2.51", true, 111,
                   LoginResult::NoMatch});
  steps.push_back({"and is held after its wrong password", "Ann", "first password", "192.0.2.51", true, 112,
                   LoginResult::Throttled});
  steps.push_back({"the owner's address plays", "Ann", "first password", "192.0.2.9", true, 113,
                   LoginResult::Playing});
  steps.push_back({"which forgets the name's guesses", "Ann", "first password", "203.0.113.1", true, 114,
                   LoginResult::Playing});
  steps.push_back({"after a quarter of an hour", "Ann", "first password", "192.0.2.51", true, 112 + 15 * 60,
                   LoginResult::Playing});
  // The right password forgets the name's wrong ones: four, a right one,
  // four more, and the name is not held.
  steps.push_back({"a name for guesses", "Dee", "dees password", "192.0.2.20", false, 200, LoginResult::Claimed});
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 4; ++i)
      steps.push_back({"guesses at Dee", "Dee", "guess " + std::to_string(i) + "xx",
                       "203.0.113." + std::to_string(50 + round * 4 + i), true, 201 + round * 10 + i, LoginResult::NoMatch});
    steps.push_back({"the right password between guesses", "Dee", "dees password", "192.0.2.20", true,
                     205 + round * 10, LoginResult::Playing});
  }
  // Twenty wrong answers from one address hold the address, for any name
  // but those that have logged in from it.
  steps.push_back({"a login from the guesser's address", "Dee", "dees password", "203.0.113.99", true, 1999,
                   LoginResult::Playing});
  for (int i = 0; i < 20; ++i)
    steps.push_back({"guesses from one address", "Guess " + std::to_string(i), "wrong password", "203.0.113.99",
                     true, 2000, LoginResult::NoMatch});
  steps.push_back({"the address is held", "Ann", "first password", "203.0.113.99", true, 2001,
                   LoginResult::Throttled});
  steps.push_back({"but not for a name known there", "Dee", "dees password", "203.0.113.99", true, 2001,
                   LoginResult::Playing});
  steps.push_back({"another address is not", "Ann", "first password", "203.0.113.98", true, 2001,
                   LoginResult::Playing});

  steps.push_back({"a day later the address claims again", "Claim Five", "a password", "198.51.100.7", false,
                   kDay + 20, LoginResult::Claimed});

  LimitSettings settings;
  for (const Step& s : steps) {
    const LoginAnswer answer = LogIn(d, s.name, s.password, s.address, s.isPlayer, kNow + s.at, settings);
    EXPECT_EQ(answer.result, s.expected) << s.what << ": " << s.name << " from " << s.address << ": "
                                         << answer.message << answer.problem;
    if (answer.admitted()) {
      EXPECT_EQ(NameKey(answer.name), NameKey(s.name)) << s.what;
    }
  }
  // The names are kept as claimed, the linked one as the sysop linked it.
  const Loaded loaded = ReadAccountsFile(d);
  ASSERT_EQ(loaded.problem, "");
  ASSERT_NE(FindAccount(loaded.accounts, "ANN"), nullptr);
  EXPECT_EQ(FindAccount(loaded.accounts, "ANN")->name, "Ann");
  EXPECT_TRUE(FindAccount(loaded.accounts, "bob linked")->linked);
  EXPECT_EQ(FindAccount(loaded.accounts, "Sysop Sam"), nullptr);
  EXPECT_EQ(FindAccount(loaded.accounts, "Claim Four")->claimed, kNow + 14);
  // Nothing of a password is stored but its hash.
  const std::string text = Slurp(d + "/web-accounts.json");
  EXPECT_EQ(text.find("first password"), std::string::npos);
  EXPECT_NE(text.find("$argon2id$"), std::string::npos);
  EXPECT_EQ(fs::status(d + "/web-accounts.json").permissions() & fs::perms::others_read, fs::perms::none);
}

// What a visitor is told never says whether the name exists.
TEST(WebAccounts, AnswersThatTellNothingOfTheName) {
  test::TempDir dir;
  const std::string d = dir.path();
  LimitSettings settings;
  ASSERT_EQ(LogIn(d, "Ann", "right password", "192.0.2.1", false, kNow, settings).result, LoginResult::Claimed);
  const LoginAnswer wrong = LogIn(d, "Ann", "wrong password", "192.0.2.1", true, kNow, settings);
  const LoginAnswer caller = LogIn(d, "Sam", "wrong password", "192.0.2.1", true, kNow, settings);
  EXPECT_EQ(wrong.message, caller.message);
  EXPECT_EQ(wrong.message, kNoMatchMessage);
  for (int i = 0; i < settings.failuresPerName; ++i) {
    LogIn(d, "Ann", "wrong password", "192.0.2." + std::to_string(10 + i), true, kNow + 1, settings);
  }
  // Guesses at a BBS caller's name count as a web account's do.
  for (int i = 0; i < settings.failuresPerName; ++i)
    LogIn(d, "Sam", "wrong password", "192.0.2." + std::to_string(10 + i), true, kNow + 1, settings);
  // Held, to an address that has guessed.
  const LoginAnswer heldAccount = LogIn(d, "Ann", "right password", "192.0.2.10", true, kNow + 2, settings);
  const LoginAnswer heldCaller = LogIn(d, "Sam", "right password", "192.0.2.10", true, kNow + 2, settings);
  EXPECT_EQ(heldAccount.result, LoginResult::Throttled);
  EXPECT_EQ(heldCaller.result, LoginResult::Throttled);
  EXPECT_EQ(heldAccount.message, heldCaller.message);
  // From an address that has not, a held name is tried as any other, and
  // one that nobody has is not claimed: a wrong password's answer for all.
  for (int i = 0; i < settings.failuresPerName; ++i)
    LogIn(d, "Nobody", "wrong password", "192.0.2." + std::to_string(10 + i), false, kNow + 1, settings);
  const LoginAnswer fresh[] = {LogIn(d, "Ann", "wrong password", "192.0.2.50", true, kNow + 2, settings),
                               LogIn(d, "Sam", "wrong password", "192.0.2.51", true, kNow + 2, settings),
                               LogIn(d, "Nobody", "a password", "192.0.2.52", false, kNow + 2, settings)};
  for (const LoginAnswer& answer : fresh) {
    EXPECT_EQ(answer.result, LoginResult::NoMatch);
    EXPECT_EQ(answer.message, kNoMatchMessage);
  }
}

// The files as another program leaves them (the sysop's tool, an editor,
// a restored backup) are what the next login meets, however recently
// they were read.
TEST(WebAccounts, FilesReplacedByAnotherProgramAreReadAgain) {
  test::TempDir dir;
  const std::string d = dir.path();
  const std::string path = d + "/web-accounts.json";
  LimitSettings settings;
  ASSERT_EQ(LogIn(d, "Ann", "first password", "192.0.2.1", false, kNow, settings).result, LoginResult::Claimed);
  ASSERT_EQ(LogIn(d, "Ann", "first password", "192.0.2.1", true, kNow, settings).result, LoginResult::Playing);
  // A new password, written in one replacement as the tool writes.
  Accounts changed = ReadAccountsFile(d).accounts;
  FindAccount(changed, "Ann")->hash = *HashPassword("second password");
  std::ofstream(path + ".new", std::ios::binary) << AccountsText(changed);
  fs::rename(path + ".new", path);
  EXPECT_EQ(LogIn(d, "Ann", "first password", "192.0.2.1", true, kNow + 1, settings).result, LoginResult::NoMatch);
  EXPECT_EQ(LogIn(d, "Ann", "second password", "192.0.2.1", true, kNow + 2, settings).result, LoginResult::Playing);
  // Limits forgotten by hand, the accounts file gone: the name is free.
  fs::remove(d + "/web-limits.json");
  fs::remove(path);
  EXPECT_EQ(LogIn(d, "Ann", "third password", "192.0.2.1", false, kNow + 3, settings).result, LoginResult::Claimed);
  // Damaged in place: refused, and never written over.
  std::ofstream(path, std::ios::binary | std::ios::app) << "}";
  EXPECT_EQ(LogIn(d, "Ann", "third password", "192.0.2.1", true, kNow + 4, settings).result, LoginResult::Unavailable);
}

// A password's length is counted in characters, as the page's form counts
// it, whatever their bytes.
TEST(WebAccounts, APasswordsLengthIsItsCharacters) {
  const struct {
    std::string password;
    bool acceptable;
  } cases[] = {
      {"1234567", false},
      {"12345678", true},
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", false},  // four characters in eight bytes
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", true},
      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false},
      {[] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "\xe2\x82\xac";  // 100 characters in 300 bytes
         return s;
       }(),
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordAcceptable(c.password), c.acceptable) << c.password;
}

// A board that takes no new names from the web (a BBS's own directory)
// answers a name without an account as it answers a wrong password; the
// names the sysop linked play.
TEST(WebAccounts, ABoardWithoutNewNamesTellsNothingOfThem) {
  test::TempDir dir;
  const std::string d = dir.path();
  Link(d, "Bob Linked", "bobs password");
  LimitSettings settings;
  settings.claimsPerAddressPerDay = 0;
  const LoginAnswer future = LogIn(d, "Future Caller", "a password", "192.0.2.1", false, kNow, settings);
  const LoginAnswer wrong = LogIn(d, "Bob Linked", "a password", "192.0.2.2", true, kNow, settings);
  EXPECT_EQ(future.result, LoginResult::NoMatch);
  EXPECT_EQ(future.message, wrong.message);
  EXPECT_EQ(FindAccount(ReadAccountsFile(d).accounts, "Future Caller"), nullptr);
  EXPECT_EQ(LogIn(d, "Bob Linked", "bobs password", "192.0.2.3", true, kNow, settings).result, LoginResult::Playing);
}

TEST(WebAccounts, ADamagedAccountsFileIsNeverWrittenOver) {
  // Most entries break one rule each: the version, the type of a field, a missing or empty name, a
  // missing hash. The pair "A" and "a" is damage because names that differ only in case are the
  // same name.
  const char* damaged[] = {
      "", "{", "[]", "{\"version\":2,\"accounts\":[]}", "{\"version\":1}", "{\"version\":1,\"accounts\":{}}",
      "{\"version\":1,\"accounts\":[7]}", "{\"version\":1,\"accounts\":[{\"hash\":\"x\"}]}",
      "{\"version\":1,\"accounts\":[{\"name\":\"\",\"hash\":\"x\"}]}",
      "{\"version\":1,\"accounts\":[{\"name\":\"A\"}]}",
      "{\"version\":1,\"accounts\":[{\"name\":\"A\",\"hash\":\"x\",\"claimed\":\"today\"}]}",
      "{\"version\":1,\"accounts\":[{\"name\":\"A\",\"hash\":\"x\",\"linked\":1}]}",
      "{\"version\":1,\"accounts\":[{\"name\":\"A\",\"hash\":\"x\"},{\"name\":\"a\",\"hash\":\"y\"}]}",
      "\xff\xfe{}",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    test::TempDir dir;
    const std::string path = dir.path() + "/web-accounts.json";
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // LogIn reads them.
    std::ofstream(path, std::ios::binary) << text;
    if (std::string(text).empty()) continue;  // an empty file is no accounts yet
    EXPECT_NE(ParseAccounts(text).problem, "");
    // A free name is used because a claim is the login that would write the file. Taking the
    // damage for an empty list would replace every account with Ann's.
    const LoginAnswer answer = LogIn(dir.path(), "Ann", "a password", "192.0.2.1", false, kNow, LimitSettings{});
    EXPECT_EQ(answer.result, LoginResult::Unavailable);
    EXPECT_NE(answer.problem.find("web-accounts.json"), std::string::npos) << answer.problem;
    EXPECT_EQ(Slurp(path), text);
  }
}

TEST(WebAccounts, TheFilesReadBackAsWritten) {
  Accounts accounts;
  // The quotes in the second name test the escaping, and the two entries differ in every field.
  accounts.list = {{"Ann", "$argon2id$x", 5, false}, {"Bob \"Q\" Lee", "$argon2id$y", 6, true}};
  EXPECT_EQ(ParseAccounts(AccountsText(accounts)).accounts, accounts);
  Limits limits;
  limits.names["ann"] = Count{2, 100, 0, 0};
  // Four different numbers, so that fields swapped or dropped on the way show up in the
  // comparison.
  limits.addresses["192.0.2.1"] = Count{1, 50, 3, 60};
  EXPECT_EQ(ParseLimits(LimitsText(limits)), limits);
  // Damaged limits are forgotten, not fatal.
  EXPECT_EQ(ParseLimits("{\"version\":1,\"names\":[1,2]}"), Limits{});
  EXPECT_EQ(ParseLimits("garbage"), Limits{});
}

// The limits file stays small whatever a flood of addresses brings.
TEST(WebAccounts, TheLimitsForgetOldAndExtraEntries) {
  Limits limits;
  LimitSettings settings;
  // Fifty names and fifty addresses with one failure each, a second apart, so n49 is the newest.
  for (int i = 0; i < 50; ++i) NoteFailure(limits, "n" + std::to_string(i), "a" + std::to_string(i), kNow + i, settings);
  // Every entry is less than a minute old, so age removes none; it is the cap of 10 that cuts the
  // lists, and the newest must survive.
  Forget(limits, kNow + 50, settings, 10);
  EXPECT_EQ(limits.names.size(), 10u);
  EXPECT_EQ(limits.addresses.size(), 10u);
  EXPECT_TRUE(limits.names.contains("n49"));
  // No cap is passed now. The newest failure, at kNow + 49, is 961 seconds old, past the quarter
  // of an hour, so age alone empties both lists.
  Forget(limits, kNow + 50 + 16 * 60, settings);
  EXPECT_TRUE(limits.names.empty());
  EXPECT_TRUE(limits.addresses.empty());
}

// Many visitors claiming at once: every claim is kept.
TEST(WebAccounts, ClaimsAtOnceAreAllKept) {
  test::TempDir dir;
  constexpr int kVisitors = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kVisitors; ++i) {
    // Separate processes share nothing but the directory, so the claims can only be kept apart
    // through the files.
    const pid_t child = fork();
    if (child == 0) {
      LimitSettings settings;
      // Each visitor has its own name and address, so neither a taken name nor the claim limit can
      // refuse one.
      const LoginAnswer answer = LogIn(dir.path(), "Visitor " + std::to_string(i), "a password",
                                       "192.0.2." + std::to_string(i), false, kNow, settings);
      // A failed EXPECT in the child would not reach the parent, so the result travels as the exit
      // status. _exit also skips the test's clean-up, which belongs to the parent.
      _exit(answer.result == LoginResult::Claimed ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    // Every child is waited for before the accounts are read, so no claim is still being written.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Loaded loaded = ReadAccountsFile(dir.path());
  ASSERT_EQ(loaded.problem, "");
  // A child that wrote over another's claim would still have reported success; only the count
  // shows the loss.
  EXPECT_EQ(loaded.accounts.list.size(), static_cast<std::size_t>(kVisitors));
}

TEST(WebAccounts, HashesAreSaltedAndChecked) {
  const std::optional<std::string> a = HashPassword("the same words");
  const std::optional<std::string> b = HashPassword("the same words");
  ASSERT_TRUE(a && b);
  // The same words give different hashes, so equal passwords cannot be spotted in the file, and
  // checking must go through PasswordMatches rather than compare strings.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(a->starts_with("$argon2id$"));
  EXPECT_TRUE(PasswordMatches(*a, "the same words"));
  EXPECT_FALSE(PasswordMatches(*a, "the same word"));
  // A stored text that is no hash counts as a mismatch, not as an error; the next line tries the
  // same with a long one.
  EXPECT_FALSE(PasswordMatches("not a hash", "the same words"));
  EXPECT_FALSE(PasswordMatches(std::string(200, '$'), "x"));
  const std::string generated = GeneratedPassword();
  EXPECT_EQ(generated.size(), 19u);
  EXPECT_NE(generated, GeneratedPassword());
}

}  // namespace
}  // namespace fm::accounts
