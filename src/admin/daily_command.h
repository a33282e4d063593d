// flintmarlin-admin daily: the month's and the day's steps without a
// caller, then the bulletin; for cron.
#pragma once

#include <ostream>

namespace fm {
struct DataStore;
}  // namespace fm

namespace fm::admin {

int RunDaily(DataStore& store, bool json, std::ostream& out, std::ostream& err);

}  // namespace fm::admin
