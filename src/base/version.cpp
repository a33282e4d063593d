#include "base/version.h"

namespace fm {

std::string_view ProgramVersion() { return FM_VERSION; }

std::string_view ShownVersion() { return "v" FM_VERSION; }

}  // namespace fm
