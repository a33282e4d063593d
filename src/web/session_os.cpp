// One visitor's call, its login admitted by the checker already: the
// node, then the door. The node's lock is an flock() on nodes/N.lock that
// the door inherits, so the node stays taken as long as either process
// lives. The web server closes the door's standard input when the
// visitor's socket closes, which the door takes as a hang-up; the signals
// the server sends this program afterwards are passed on to the door as
// SIGHUP, and a door whose session is gone gets SIGHUP as well
// (PR_SET_PDEATHSIG).
//
// The server reads the call's start on descriptor 3 when it gave one:
// one line, "play" or "refused MESSAGE" (all nodes busy, or the files
// could not be written), so that it can close a refused visitor's socket
// with the message as the reason.
#include "web/session_os.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/record_file.h"

namespace fm::web {

namespace {

namespace fs = std::filesystem;

// A visitor who has gone reads nothing: what cannot be written is dropped.
void TellVisitor(std::string_view text) { (void)WriteAll(STDOUT_FILENO, "\r\n" + std::string(text) + "\r\n"); }

constexpr int kStatusDescriptor = 3;

void TellServer(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  // Nothing is there when the session was started without it.
  while (write(kStatusDescriptor, text.data(), text.size()) < 0 && errno == EINTR) {
  }
}

void Refuse(std::string_view message) {
  TellServer("refused " + std::string(message));
  TellVisitor(message);
}

// The node's lock descriptor, or -1 when another call has the node.
int TakeNode(const fs::path& lockFile) {
  int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

fs::path DoorBeside() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path("flintmarlin") : self.parent_path() / "flintmarlin";
}

// Standard input and output go to the door alone, so that the socket
// closes as soon as the door ends.
void HandOverStandardIo() {
  int null = open("/dev/null", O_RDWR);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (null > STDERR_FILENO) close(null);
}

[[noreturn]] void ExecDoor(const std::string& door, const std::vector<std::string>& args, const fs::path& directory,
                           pid_t session, const sigset_t& mask) {
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (getppid() != session) _exit(1);  // the session is gone already
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) signal(sig, SIG_DFL);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (chdir(directory.c_str()) != 0) _exit(1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(door.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(door.c_str(), argv.data());
  Complain("cannot run " + door + ": " + std::strerror(errno));
  TellVisitor(kCannotStartMessage);
  _exit(127);
}

// Waits for the door; the stop signals in `waitFor` are passed on to it.
int WaitForDoor(pid_t door, const sigset_t& waitFor) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(door, &status, WNOHANG);
    if (done == door) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return 1;
    siginfo_t info{};
    int sig = sigwaitinfo(&waitFor, &info);
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) kill(door, SIGHUP);
  }
}

}  // namespace

void Complain(const std::string& text) { std::fprintf(stderr, "flintmarlin-web-session: %s\n", text.c_str()); }

int RunVisitorCall(const SessionSettings& settings) {
  signal(SIGPIPE, SIG_IGN);
  // Descriptor 3 is the server's or nothing's, never a file this program
  // opens, and the door does not inherit it.
  if (fcntl(kStatusDescriptor, F_GETFD) < 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && null != kStatusDescriptor) {
      dup2(null, kStatusDescriptor);
      close(null);
    }
  }
  fcntl(kStatusDescriptor, F_SETFD, FD_CLOEXEC);
  std::error_code error;
  const fs::path directory = fs::absolute(settings.directory, error);
  // A relative path to the door is taken from where this program started.
  const std::string door = settings.door.empty() ? DoorBeside().string() : fs::absolute(settings.door, error).string();
  const fs::path nodes = directory / "nodes";
  fs::create_directories(nodes, error);
  // The node's files are made by their whole paths; only the door is
  // started in the door's directory.
  if (!fs::is_directory(nodes) || access(directory.c_str(), X_OK) != 0) {
    Complain("cannot make " + nodes.string());
    Refuse(kCannotStartMessage);
    return 1;
  }

  const NameCheck visitor =
      settings.board.empty() ? NameCheck{settings.name, ""} : BoardCallerName(settings.name, settings.board);
  if (!visitor.accepted()) {
    Refuse(visitor.problem);
    return 0;
  }

  int lock = -1;
  const std::optional<int> node = ChooseNode(settings.nodes, [&](int n) {
    lock = TakeNode(nodes / (std::to_string(n) + ".lock"));
    return lock >= 0;
  });
  if (!node) {
    Refuse(kBusyMessage);
    return 0;
  }

  // What a call that was killed left behind goes first.
  const fs::path nodeDirectory = nodes / std::to_string(*node);
  fs::remove_all(nodeDirectory, error);
  const fs::path config = nodeDirectory / "door.cfg";
  if (!fs::create_directory(nodeDirectory, error) || chmod(nodeDirectory.c_str(), 0700) != 0 ||
      !WriteFile(config, DoorConfigText(nodeDirectory.string(), *node)) ||
      !WriteFile(nodeDirectory / "DOOR32.SYS", Door32SysText(visitor.name, *node))) {
    Complain("cannot write the drop file in " + nodeDirectory.string());
    Refuse(kCannotStartMessage);
    fs::remove_all(nodeDirectory, error);
    close(lock);
    return 1;
  }

  sigset_t stops, old;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&stops, sig);
  // SIGCHLD's default is to be discarded, so it needs a handler to be
  // waited for at all.
  struct sigaction noted {};
  noted.sa_handler = [](int) {};
  sigaction(SIGCHLD, &noted, nullptr);
  sigprocmask(SIG_BLOCK, &stops, &old);
  TellServer("play");
  close(kStatusDescriptor);

  const pid_t session = getpid();
  const pid_t child = fork();
  if (child == 0) ExecDoor(door, DoorArguments(config.string(), !settings.board.empty()), directory, session, old);
  int result = 1;
  if (child < 0) {
    Complain(std::string("cannot start the door: ") + std::strerror(errno));
    TellVisitor(kCannotStartMessage);
  } else {
    HandOverStandardIo();
    result = WaitForDoor(child, stops);
  }
  fs::remove_all(nodeDirectory, error);
  close(lock);
  return result;
}

}  // namespace fm::web
