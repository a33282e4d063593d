// The kind of machine the program is built for, where a choice of names
// (paths, ports, scripts) follows it. Code that chooses takes it as a
// parameter, so that both sides of the choice are tested on either.
#pragma once

namespace fm {

enum class HostSystem { Posix, Windows };

#ifdef _WIN32
inline constexpr HostSystem kHostSystem = HostSystem::Windows;
#else
inline constexpr HostSystem kHostSystem = HostSystem::Posix;
#endif

}  // namespace fm
