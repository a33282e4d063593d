// flintmarlin-admin: the sysop's tool beside the door. It links the data
// files and what they stand on, not the door: its clock is its own.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>

#include <iostream>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "admin/init_command.h"
#include "base/clock.h"

namespace {

// The machine's local time; a pause is a plain sleep.
class SystemClock final : public fm::Clock {
 public:
  fm::TimeOfDay Now() override {
    struct tm local {};
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr) return {};
    return fm::TimeOfDayFrom(local, now.tv_nsec);
  }
  fm::CalendarDate Today() override {
    struct tm local {};
    const time_t now = time(nullptr);
    if (localtime_r(&now, &local) == nullptr) return {};
    return fm::CalendarDateFrom(local);
  }
  long long SteadyMilliseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }
  void Delay(int milliseconds) override {
    if (milliseconds <= 0) return;
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
  }
};

// The door installed beside this program, for init's menu entry.
#ifdef _WIN32
std::string DoorBesideThisProgram() {
  if (_pgmptr == nullptr) return {};
  const std::string path(_pgmptr);
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + "flintmarlin.exe";
}
#else
std::string DoorBesideThisProgram() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  const std::string self(path.data(), static_cast<std::size_t>(length));
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + "flintmarlin";
}
#endif

}  // namespace

int main(int argc, char** argv) {
  SystemClock clock;
  fm::SetClock(&clock);
  // A change interrupted here leaves whole files: each is replaced in one
  // step, and the lock of a process that is gone is taken over. So the
  // signals keep their default, ending the tool at once.
#ifndef _WIN32
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &deflt, nullptr);
#endif
  // init asks for the sysop's level only of a sysop at a terminal.
  if (isatty(STDIN_FILENO) == 1) fm::admin::SetQuestionInput(&std::cin);
  fm::admin::SetDoorBesideTool(DoorBesideThisProgram());
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = fm::admin::RunAdmin(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
