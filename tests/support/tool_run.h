// The sysop's tool run in-process, as its main would run it: the exit code
// and what it wrote to standard output and standard error.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "admin/admin.h"

namespace fm::test {

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolRun run;
  run.code = admin::RunAdmin(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace fm::test
