// flintmarlin-admin boards: the boards linked to the game server.
#include <algorithm>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

#include "accounts/accounts_file.h"
#include "accounts/password_hash.h"
#include "admin/admin.h"
#include "admin/commands.h"

namespace fm::admin {

namespace {

std::istream* secretInput = nullptr;

// One line of standard input, not echoed when it is a terminal: a secret
// never passes through a command line, a shell's history or a log.
std::optional<std::string> ReadSecretLine(const CommandContext& io) {
  std::istream& in = secretInput != nullptr ? *secretInput : std::cin;
  std::string line;
#ifndef _WIN32
  const bool terminal = secretInput == nullptr && isatty(STDIN_FILENO) == 1;
  termios was{};
  if (terminal && tcgetattr(STDIN_FILENO, &was) == 0) {
    termios quiet = was;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    io.err << "The board's secret (not shown): " << std::flush;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const bool got = static_cast<bool>(std::getline(in, line));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &was);
    io.err << "\n";
    if (!got) return std::nullopt;
    return line;
  }
#endif
  (void)io;
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Json BoardJson(const accounts::Board& b) {
  return Json{{"tag", b.tag}, {"addresses", b.addresses}, {"secret", !b.secret.empty()}, {"added", UtcDay(b.added)}};
}

int List(const CommandContext& io) {
  const accounts::LoadedBoards loaded = accounts::ReadBoardsFile(".");
  if (!loaded.problem.empty()) return io.Problem(loaded.problem);
  if (io.json) {
    Json list = Json::array();
    for (const accounts::Board& b : loaded.boards.list) list.push_back(BoardJson(b));
    io.Put(list);
    return kExitDone;
  }
  if (loaded.boards.list.empty()) {
    io.out << "No linked boards in " << accounts::kBoardsFileName << ".\n";
    return kExitDone;
  }
  io.out << "Tag       Added       Secret  Addresses\n";
  for (const accounts::Board& b : loaded.boards.list) {
    std::string tag = b.tag;
    tag.append(10 - tag.size(), ' ');
    std::string addresses;
    for (const std::string& a : b.addresses) addresses += (addresses.empty() ? "" : " ") + a;
    io.out << tag << UtcDay(b.added) << "  " << (b.secret.empty() ? "no    " : "yes   ") << "  "
           << (addresses.empty() ? "(any, with the secret)" : addresses) << "\n";
  }
  io.out << loaded.boards.list.size() << (loaded.boards.list.size() == 1 ? " board.\n" : " boards.\n");
  return kExitDone;
}

int Add(const CommandContext& io) {
  std::optional<std::string> tag;
  std::vector<std::string> addresses;
  bool withSecret = false;
  for (std::size_t i = 1; i < io.args.size(); ++i) {
    const std::string& arg = io.args[i];
    if (arg == "--secret") {
      withSecret = true;
    } else if (arg == "--address") {
      if (i + 1 == io.args.size()) return io.Refuse("--address needs an address");
      const std::optional<std::string> address = accounts::NormalAddress(io.args[++i]);
      if (!address) return io.Refuse("\"" + io.args[i] + "\" is not an IPv4 or IPv6 address");
      if (std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) addresses.push_back(*address);
    } else if (!tag && !arg.starts_with("--")) {
      tag = accounts::NormalTag(arg);
      if (!tag)
        return io.Refuse("\"" + arg + "\" cannot be a tag: 1 to " + std::to_string(accounts::kLongestTag) +
                         " letters and digits");
    } else {
      return io.Refuse(std::string("usage: ") + kBoardsSynopsis);
    }
  }
  if (!tag) return io.Refuse(std::string("usage: ") + kBoardsSynopsis);
  if (addresses.empty() && !withSecret) return io.Refuse("a board needs --address ADDR or --secret, or both");
  if (addresses.size() > accounts::kMostAddresses)
    return io.Refuse("at most " + std::to_string(accounts::kMostAddresses) + " addresses a board");
  std::string hash;
  if (withSecret) {
    const std::optional<std::string> secret = ReadSecretLine(io);
    if (!secret) return io.Refuse("no secret on standard input");
    if (secret->size() < accounts::kShortestPassword || secret->size() > accounts::kLongestPassword)
      return io.Refuse("a secret is " + std::to_string(accounts::kShortestPassword) + " to " +
                       std::to_string(accounts::kLongestPassword) + " characters");
    const std::optional<std::string> hashed = accounts::HashPassword(*secret);
    if (!hashed) return io.Problem("cannot hash the secret (libsodium)");
    hash = *hashed;
  }
  const accounts::Board board{*tag, addresses, hash, static_cast<std::int64_t>(std::time(nullptr))};
  bool had = false;
  const std::string problem = accounts::ChangeBoards(".", [&](accounts::Boards& boards) {
    had = accounts::FindBoard(boards, board.tag) != nullptr;
    if (!had) boards.list.push_back(board);
    return !had;
  });
  if (!problem.empty()) return io.Problem(problem);
  if (had)
    return io.Problem("a board tagged " + board.tag + " is linked already; boards remove " + board.tag + " first");
  if (io.json) {
    io.Put(BoardJson(board));
  } else {
    io.out << "Linked the board " << board.tag << " (in " << accounts::kBoardsFileName << ").\n";
  }
  return kExitDone;
}

int Remove(const CommandContext& io) {
  if (io.args.size() != 2) return io.Refuse("boards remove takes the board's tag: boards remove TAG");
  const std::optional<std::string> tag = accounts::NormalTag(io.args[1]);
  bool found = false;
  const std::string problem = accounts::ChangeBoards(".", [&](accounts::Boards& boards) {
    found = tag && accounts::RemoveBoard(boards, *tag);
    return found;
  });
  if (!problem.empty()) return io.Problem(problem);
  if (!found) return io.Problem("no board tagged \"" + io.args[1] + "\"; nothing was changed");
  if (io.json) {
    io.Put(Json{{"removed", *tag}});
  } else {
    io.out << "Removed the board " << *tag << "; its callers' players stay (" << kProgram
           << " delete removes one).\n";
  }
  return kExitDone;
}

}  // namespace

void SetSecretInput(std::istream* in) { secretInput = in; }

int BoardsCommand(const CommandContext& io) {
  const std::string what = io.args.empty() ? "" : io.args[0];
  if (what == "list") {
    if (io.args.size() > 1) return io.Refuse("boards list takes no more words");
    return List(io);
  }
  if (what == "add") return Add(io);
  if (what == "remove") return Remove(io);
  return io.Refuse(std::string("usage: ") + kBoardsSynopsis);
}

}  // namespace fm::admin
