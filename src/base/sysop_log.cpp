#include "base/sysop_log.h"

#include <utility>

namespace fm {
namespace {

std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

}  // namespace

void SetSysopLog(std::function<void(std::string_view)> sink) { Sink() = std::move(sink); }

void SysopLog(std::string_view line) {
  if (Sink()) Sink()(line);
}

}  // namespace fm
