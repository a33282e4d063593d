// Lines for the sysop's log from the layers below the door (a write that
// failed, turns kept for later). The program says where they go: the door
// into its log, the sysop's tool onto standard error. Without a sink they
// go nowhere.
#pragma once

#include <functional>
#include <string_view>

namespace fm {

void SetSysopLog(std::function<void(std::string_view)> sink);
void SysopLog(std::string_view line);

}  // namespace fm
