// flintmarlin-admin: the sysop's tool beside the door.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "platform/platform.h"
#include "platform/posix/linux_platform.h"

int main(int argc, char** argv) {
  std::unique_ptr<fm::Platform> platform = fm::MakeLinuxPlatform();
  fm::SetPlatform(platform.get());
  // A change interrupted here leaves whole files: each is replaced in one
  // step, and the lock of a process that is gone is taken over.
  fm::UseDefaultStopSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = fm::admin::RunAdmin(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
