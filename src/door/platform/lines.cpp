/*
 * Reports on the caller's line through a null result and `error`, and probes descriptors without
 * changing them.
 */
#include "door/platform/lines.h"

#include <fcntl.h>

namespace fm {

std::unique_ptr<Line> OpenLine(const CallerLineSpec& spec, std::string& error) {
  error.clear();
  if (spec.kind != CallerLineSpec::Kind::None) error = "caller line support is not built yet";
  return nullptr;
}

bool DescriptorIsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

}  // namespace fm
