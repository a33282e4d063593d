// The sysop's shell on Linux, run on the terminal curses gives up for it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/cp437.h"
#include "platform/posix/linux_terminal.h"

namespace fm {

void LinuxPlatform::RunCommandInterpreter(std::string_view notice) {
  if (!terminal_) return;
  Flush();
  const char* program = std::getenv("COMSPEC");
  if (!program || !*program) program = std::getenv("SHELL");
  if (!program || !*program) program = "/bin/sh";

  def_prog_mode();
  endwin();
  std::fflush(stdout);
  std::fflush(stderr);
  if (!notice.empty()) {
    std::string text = Cp437TextToUtf8(notice);
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
  }

  // Ctrl-C and Ctrl-\ typed in the shell are the shell's, not the door's.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  int lineFd = link_.line() ? link_.line()->PollFd() : -1;
  pid_t child = fork();
  if (child == 0) {
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaction(sig, &deflt, nullptr);
    if (lineFd > 2) close(lineFd);  // the caller's line is not the shell's
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execvp(program, argv);
    const char message[] = "The command interpreter could not be started.\n";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);

  // A shell with job control may leave its own process group in front;
  // take the terminal back before touching its modes.
  if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }

  reset_prog_mode();
  terminal_->fullRepaint = true;
  terminal_->cursorVisible = -1;
  terminal_->inputAlive = true;
  terminal_->emptyWakes = 0;
  Render();
}

}  // namespace fm
