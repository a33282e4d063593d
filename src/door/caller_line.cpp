// Placeholder until the caller's line lands: the caller on standard input
// and output, or nobody for LOCAL.
#include "door/caller_line.h"

#include <cctype>
#include <string>

namespace fm {

CallerLineSpec CallerLineFromConfig(std::string_view line3) {
  CallerLineSpec spec;
  std::string upper;
  for (char c : line3) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  spec.kind = upper == "LOCAL" ? CallerLineSpec::Kind::None : CallerLineSpec::Kind::Stdio;
  return spec;
}

}  // namespace fm
