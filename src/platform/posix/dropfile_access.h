// Whether a drop file may be used: it must open for reading and writing. A
// file without any write permission counts as read-only also for root, as
// the read-only attribute of DOS does.
#pragma once

#include <string>

namespace fm {

bool OpensForReadingAndWriting(const std::string& path);

}  // namespace fm
