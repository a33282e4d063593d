// Where the caller is, from line 3 of the configuration file.
#pragma once

#include <string_view>

#include "platform/line.h"

namespace fm {

CallerLineSpec CallerLineFromConfig(std::string_view line3);

}  // namespace fm
