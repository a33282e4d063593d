// flintmarlin-admin check: every problem in the data files.
#include "admin/commands.h"
#include "admin/record_text.h"
#include "datafiles/data_check.h"

namespace fm::admin {

int CheckCommand(const CommandContext& io) {
  const std::vector<Finding> findings = CheckDataFiles(io.store);
  if (io.json) {
    io.Put(Json{{"clean", findings.empty()}, {"findings", FindingsJson(findings)}});
    return findings.empty() ? kExitDone : kExitProblem;
  }
  if (findings.empty()) {
    io.out << "The data files are sound.\n";
    return kExitDone;
  }
  std::size_t mendable = 0;
  for (const Finding& f : findings) {
    io.out << FindingText(f) << (f.mendable ? "" : " (repair cannot mend this)") << "\n";
    mendable += f.mendable;
  }
  io.out << findings.size() << (findings.size() == 1 ? " problem" : " problems") << " found";
  if (mendable > 0) io.out << "; " << kProgram << " repair mends " << mendable << " of them";
  io.out << ".\n";
  return kExitProblem;
}

}  // namespace fm::admin
