// flintmarlin-admin daily: the month's and the day's steps without a
// caller, then the bulletin; for cron.
#pragma once

#include <ostream>

namespace fm::admin {

int RunDaily(bool json, std::ostream& out, std::ostream& err);

}  // namespace fm::admin
