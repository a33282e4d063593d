// The login checker: one long-lived process beside the web server that
// checks every visitor's login before any process is started for the
// visitor. Requests come as JSON lines on standard input, answers go as
// JSON lines to standard output, in the order the checks end (each names
// its request). A few threads check at once, each hash in a HashTurn, so
// that a flood of logins waits here instead of taking the machine's
// memory; the hashes' memory is given back as each ends.
//
// The wait after a wrong answer is the server's (a timer there), so that
// the threads here are never held by it. Requests wait by address and each
// address's turn comes round in order, so that one address flooding the
// checker delays only its own logins; no two checks of one address or of
// one name run at once, so that every wrong password is counted before
// the next guess is looked at; a login held by wrong passwords is answered
// as it comes, from the limits alone.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/linked_boards.h"
#include "accounts/login.h"
#include "accounts/password_hash.h"
#include "datafiles/datafiles.h"
#include "datafiles/store.h"
#include "storage/record_file.h"
#include "web/session_os.h"

namespace fm::web {

namespace {

namespace fs = std::filesystem;

// Requests past this many waiting are answered at once with the message
// that the game cannot start: the server never sends so many (each of its
// visitors sends one), so only a server gone wrong meets it.
constexpr std::size_t kMostWaiting = 4096;
// One address's requests waiting at once: its visitors' sockets (each sends
// one login) are bounded far below this by the server.
constexpr std::size_t kMostWaitingPerAddress = 64;

class Answers {
 public:
  void Send(const CheckAnswer& answer) {
    const std::string line = CheckAnswerLine(answer);
    std::lock_guard<std::mutex> hold(mutex_);
    (void)WriteAll(STDOUT_FILENO, line);  // when it fails the server is gone, and its requests with it
  }

 private:
  std::mutex mutex_;
};

class Checker {
 public:
  Checker(std::string directory, int claimsPerDay) : directory_(std::move(directory)), store_(directory_) {
    limits_.claimsPerAddressPerDay = claimsPerDay;
  }

  // The answer that needs no check, if there is one: a request that is
  // no login, or a login held by wrong passwords (told from the limits
  // alone, never the accounts file or the player file).
  std::optional<CheckAnswer> AnswerAtOnce(const CheckRequest& request) {
    CheckAnswer answer;
    answer.id = *request.id;
    if (!request.login.accepted()) {
      answer.message = request.login.problem;
      return answer;
    }
    // A board's secret waits for its turn like a password; a wrong one
    // is held by the server's limits on the board's address.
    if (!request.board.empty()) return std::nullopt;
    if (!accounts::Held(accounts::ReadLimitsFile(directory_), request.login.name, request.address, time(nullptr),
                        limits_))
      return std::nullopt;
    answer.message = std::string(accounts::kThrottledMessage);
    answer.pause = true;
    return answer;
  }

  CheckAnswer Check(const CheckRequest& request) {
    if (!request.board.empty()) return CheckBoardSecret(request);
    CheckAnswer answer;
    answer.id = *request.id;
    const std::optional<bool> isPlayer = IsPlayer(request.login.name);
    if (!isPlayer) {
      Complain("cannot read the player file in " + directory_);
      answer.message = std::string(kCannotStartMessage);
      return answer;
    }
    const accounts::LoginAnswer login = accounts::LogIn(directory_, request.login.name, request.login.password,
                                                        request.address, *isPlayer, time(nullptr), limits_,
                                                        request.login.wish);
    if (!login.problem.empty()) Complain(login.problem);
    // A new name, or none left to claim, waits as a wrong password does:
    // how soon an answer comes does not tell a free name from a taken one.
    answer.pause = login.result == accounts::LoginResult::Claimed || login.result == accounts::LoginResult::ClaimLimit ||
                   login.result == accounts::LoginResult::NewName;
    answer.newName = login.result == accounts::LoginResult::NewName;
    if (login.admitted()) {
      answer.play = true;
      answer.name = login.name;
      return answer;
    }
    if (login.result == accounts::LoginResult::NoMatch || login.result == accounts::LoginResult::Throttled) {
      Complain("refused a login from " + request.address + ": " + (login.why.empty() ? "held" : login.why));
      answer.pause = true;
    }
    answer.message = login.message;
    return answer;
  }

 private:
  // A wrong secret, and a board that has none or is gone, cost the same
  // and wait the same before they are told.
  CheckAnswer CheckBoardSecret(const CheckRequest& request) {
    CheckAnswer answer;
    answer.id = *request.id;
    const accounts::LoadedBoards loaded = accounts::ReadBoardsFile(directory_);
    if (!loaded.problem.empty()) {
      Complain(loaded.problem);
      answer.message = std::string(kCannotStartMessage);
      return answer;
    }
    const accounts::Board* board = accounts::FindBoard(loaded.boards, request.board);
    bool matches = false;
    {
      accounts::HashTurn turn(directory_);
      if (board && !board->secret.empty()) matches = accounts::PasswordMatches(board->secret, request.login.password);
      else accounts::SpendACheck(request.login.password);
    }
    if (matches) {
      answer.play = true;
      answer.name = request.board;
      return answer;
    }
    // The server logs the refusal, summarised: a flood of wrong secrets
    // costs the log a line or two, not one each.
    answer.message = std::string(kNotLinkedMessage);
    answer.pause = true;
    return answer;
  }

  // Whether the player file of the door's directory has a player of this
  // name; nothing when it cannot be read. The checking threads share the
  // store, whose lookups of names are safe between threads.
  std::optional<bool> IsPlayer(const std::string& name) {
    try {
      bool found = false;
      ScanPlayerBytes(store_, [&](std::int16_t, std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
        found = SamePlayerName(PlayerNameField(bytes), name);
        return !found;
      });
      return found;
    } catch (...) {
      return std::nullopt;
    }
  }

  std::string directory_;
  // The door directory's data files, which the checker only reads.
  const DataStore store_;
  accounts::LimitSettings limits_;
};

class Queue {
 public:
  // False when too many wait already, in all or from the address.
  bool Put(CheckRequest request) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::deque<CheckRequest>& ofAddress = waiting_[request.address];
    if (count_ >= kMostWaiting || ofAddress.size() >= kMostWaitingPerAddress) {
      if (ofAddress.empty()) waiting_.erase(request.address);
      return false;
    }
    if (ofAddress.empty()) turns_.push_back(request.address);
    ofAddress.push_back(std::move(request));
    ++count_;
    ready_.notify_one();
    return true;
  }
  // A request that has not been taken is dropped.
  void Cancel(std::uint64_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& [address, requests] : waiting_) {
      const auto found = std::find_if(requests.begin(), requests.end(), [&](const CheckRequest& r) { return *r.id == id; });
      if (found == requests.end()) continue;
      requests.erase(found);
      --count_;
      if (requests.empty()) {
        turns_.erase(std::find(turns_.begin(), turns_.end(), address));
        waiting_.erase(address);
      }
      return;
    }
  }
  // The next request whose address and name no check has now, taken in the
  // addresses' turns; nothing once the input has ended. Done() frees them.
  std::optional<CheckRequest> Take() {
    std::unique_lock<std::mutex> hold(mutex_);
    std::optional<CheckRequest> taken;
    ready_.wait(hold, [&] { return ended_ || (taken = TakeFree()).has_value(); });
    return taken;
  }
  void Done(const CheckRequest& request) {
    std::lock_guard<std::mutex> hold(mutex_);
    checking_.erase(std::find(checking_.begin(), checking_.end(), Busy(request)));
    ready_.notify_all();
  }
  // The requests still waiting go unchecked: their server is gone.
  void End() {
    std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
    waiting_.clear();
    turns_.clear();
    count_ = 0;
    ready_.notify_all();
  }

 private:
  // What a check holds while it runs: its address and its name.
  // A board's secret is held by "@TAG", which no visitor's name can be.
  static std::pair<std::string, std::string> Busy(const CheckRequest& request) {
    if (!request.board.empty()) return {request.address, "@" + request.board};
    return {request.address, accounts::NameKey(request.login.name)};
  }

  std::optional<CheckRequest> TakeFree() {
    for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
      std::deque<CheckRequest>& requests = waiting_[*turn];
      // A pair, not a structured binding: clang before 16 cannot capture one.
      const auto wanted = Busy(requests.front());
      if (std::any_of(checking_.begin(), checking_.end(),
                      [&](const auto& busy) { return busy.first == wanted.first || busy.second == wanted.second; }))
        continue;
      CheckRequest request = std::move(requests.front());
      requests.pop_front();
      --count_;
      const std::string at = *turn;
      turns_.erase(turn);
      if (requests.empty()) waiting_.erase(at);
      else turns_.push_back(at);  // its next request waits for the others' turns
      checking_.push_back(Busy(request));
      return request;
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::string, std::deque<CheckRequest>> waiting_;  // by address
  std::deque<std::string> turns_;  // the addresses with requests waiting, next first
  std::vector<std::pair<std::string, std::string>> checking_;  // the checks under way
  std::size_t count_ = 0;
  bool ended_ = false;
};

// Each line of standard input, until it ends; a line longer than any
// request is dropped whole.
template <typename Handle>
void ReadLines(Handle&& handle) {
  std::string pending;
  bool dropping = false;
  char buffer[16384];
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    std::string_view got(buffer, static_cast<std::size_t>(n));
    while (!got.empty()) {
      const std::size_t end = got.find('\n');
      if (end == std::string_view::npos) {
        if (!dropping) pending.append(got);
        if (pending.size() > kLongestCheckRequest) {
          pending.clear();
          dropping = true;
        }
        break;
      }
      if (!dropping) {
        pending.append(got.substr(0, end));
        handle(pending);
      }
      pending.clear();
      dropping = false;
      got.remove_prefix(end + 1);
    }
  }
}

}  // namespace

int RunLoginChecker(const SessionSettings& settings) {
  signal(SIGPIPE, SIG_IGN);
  std::error_code error;
  const fs::path directory = fs::absolute(settings.directory, error);
  fs::create_directories(directory, error);
  // Everything is read and written by the directory's path: the checker
  // stays where it was started.
  if (!fs::is_directory(directory, error) || ::access(directory.c_str(), X_OK) != 0) {
    Complain("cannot enter " + directory.string());
    return 1;
  }
  Checker checker(directory.string(), settings.claimsPerDay);
  Answers answers;
  Queue queue;
  std::vector<std::thread> threads;
  for (int i = 0; i < accounts::kHashesAtOnce; ++i) {
    threads.emplace_back([&] {
      while (std::optional<CheckRequest> request = queue.Take()) {
        const CheckAnswer answer = checker.Check(*request);
        queue.Done(*request);
        answers.Send(answer);
      }
    });
  }
  ReadLines([&](const std::string& line) {
    CheckRequest request = ParseCheckRequest(line);
    if (!request.id) {
      Complain("a line on standard input that is no login request");
      return;
    }
    const std::uint64_t id = *request.id;
    if (request.cancel) return queue.Cancel(id);
    if (const std::optional<CheckAnswer> answer = checker.AnswerAtOnce(request)) return answers.Send(*answer);
    if (!queue.Put(std::move(request))) {
      Complain("too many logins waiting");
      answers.Send(CheckAnswer{id, false, "", std::string(kCannotStartMessage), false});
    }
  });
  // The server is gone or closing: the checks under way end, and with
  // them this program.
  queue.End();
  for (std::thread& thread : threads) thread.join();
  return 0;
}

}  // namespace fm::web
