#include "door/door.h"

#include <cstdio>
#include <cstring>

#include "base/log_line.h"
#include "door/session.h"
#include "platform/platform.h"
#include "door/startup.h"

namespace fm {

void DoorEndProgram(int exitCode) { throw ProgramEnd{exitCode, false, {}, false, {}}; }

void DoorLog(std::string_view text) {
  Platform& platform = Session().platform;
  const CalendarDate date = platform.Today();
  const TimeOfDay time = platform.Now();
  std::string line = LogStamp(date, time);
  const DoorInfo& info = Session().info;
  if (info.NodeKnown) {
    line += "node " + std::to_string(info.Node);
  } else if (!info.ConfigFileName.empty()) {
    line += info.ConfigFileName.substr(info.ConfigFileName.find_last_of('/') + 1);
  } else {
    line += "node ?";
  }
  line += ": ";
  for (char c : text) {
    if (c != '\a') line += c;
  }
  if (!platform.AppendToLog(line)) platform.AppendToSystemLog(line);
}

void DoorReport(std::string_view text) {
  Session().platform.ReportLine(text);
  DoorLog(text);
}

void ReportRunTimeError(const ProgramEnd& end) {
  std::string line = "Runtime error " + std::to_string(end.exitCode);
  if (!end.detail.empty()) line += ": " + end.detail;
  DoorReport(line);
  if (!end.dataFile) return;
  // Only damage is for the check to find; a full or read-only disk or a
  // file the door may not use is said as it is.
  switch (end.exitCode) {
    case kDiskWriteError:
      DoorReport("  The disk is full or failing: the write did not happen. Make room for data/, then play on.");
      break;
    case kDiskReadOnly:
      DoorReport("  The data directory is on a read-only disk: the write did not happen. Make it writable.");
      break;
    case kAccessDenied:
      DoorReport("  The door may not use that file (its permissions, or no regular file in its place).");
      break;
    default:
      DoorReport("  The data files need a look: run flintmarlin-admin check (docs/data-files.md: a damaged data file).");
      break;
  }
}

}  // namespace fm
