// The accounts file and the limits file of a door's directory on disk.
// Every change happens under an flock() of web-accounts.lock, and each file
// is replaced whole, so many visitors and the sysop's tool can change them
// at once without losing a change, and a reader sees a whole file.
#pragma once

#include <functional>
#include <string>

#include "accounts/linked_boards.h"
#include "accounts/web_accounts.h"

namespace fm::accounts {

struct Loaded {
  Accounts accounts;
  std::string problem;  // a damaged or unreadable accounts file, named
};

// The accounts as they are now (no lock: the file is only ever replaced
// whole). A missing file is no accounts.
Loaded ReadAccountsFile(const std::string& directory);
// The limits likewise; damaged ones are forgotten.
Limits ReadLimitsFile(const std::string& directory);

// Runs `change` on the files' contents with the lock held, and writes back
// what changed: the accounts file when `change` gives true (when it gives
// false it must have left the accounts as they were), the limits file
// when they differ from what was read. A damaged accounts file is never
// written over: `change` does not run and the problem is given. Gives ""
// when all went well.
std::string ChangeAccounts(const std::string& directory, const std::function<bool(Accounts&, Limits&)>& change);

// The linked boards likewise: read as they are now (a missing file is no
// boards), and changed under an flock() of linked-boards.lock, the file
// written back when `change` gives true. A damaged file is never written
// over.
struct LoadedBoards {
  Boards boards;
  std::string problem;
};
LoadedBoards ReadBoardsFile(const std::string& directory);
std::string ChangeBoards(const std::string& directory, const std::function<bool(Boards&)>& change);

// Held while a password is hashed: only so many hashes run at once in one
// directory, whatever the number of threads and processes that check
// logins, so a flood of logins cannot take the machine's memory.
class HashTurn {
 public:
  explicit HashTurn(const std::string& directory);
  ~HashTurn();
  HashTurn(const HashTurn&) = delete;
  HashTurn& operator=(const HashTurn&) = delete;

 private:
  int fd_ = -1;
};
inline constexpr int kHashesAtOnce = 2;

}  // namespace fm::accounts
