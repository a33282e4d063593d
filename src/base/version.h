// The program's version, one fact for every program, screen and file that
// names it: the build gives it (the project's version in CMakeLists.txt).
#pragma once

#include <string_view>

namespace fm {

std::string_view ProgramVersion();  // "1.0"
// As the title, the credits and the status bar show it ("v1.0").
std::string_view ShownVersion();

}  // namespace fm
