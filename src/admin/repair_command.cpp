// flintmarlin-admin repair: the data files backed up, then what check
// finds mended where it can be.
#include <algorithm>
#include <iomanip>
#include <sstream>

#include "admin/commands.h"
#include "admin/record_text.h"
#include "admin/setting_table.h"
#include "base/clock.h"
#include "datafiles/data_check.h"

namespace fm::admin {
namespace {

std::string Stamp() {
  Clock& clock = TheClock();
  const CalendarDate d = clock.Today();
  const TimeOfDay t = clock.Now();
  std::ostringstream s;
  s << std::setfill('0') << std::setw(4) << d.year << std::setw(2) << d.month << std::setw(2) << d.day << '-'
    << std::setw(2) << t.hours << std::setw(2) << t.minutes << std::setw(2) << t.seconds;
  return s.str();
}

// The settings a repair gave back their defaults, with the value each has now.
struct DefaultedSetting {
  const Setting* setting;
  std::string text;
  Json json;
};

std::vector<DefaultedSetting> SettingsAtDefaults(const DataStore& store, const RepairResult& r) {
  std::vector<DefaultedSetting> defaulted;
  if (r.settingsDefaulted.empty()) return defaulted;
  const GameSettings now = StoredSettings(store);
  for (const Setting& setting : SettingsTable()) {
    if (std::find(r.settingsDefaulted.begin(), r.settingsDefaulted.end(), setting.field) != r.settingsDefaulted.end())
      defaulted.push_back({&setting, setting.show(now), setting.json(now)});
  }
  return defaulted;
}

}  // namespace

int RepairCommand(const CommandContext& io) {
  const RepairResult r = RepairDataFiles(io.store, Stamp());
  const int code = r.left.empty() ? kExitDone : kExitProblem;
  const auto defaulted = SettingsAtDefaults(io.store, r);
  if (io.json) {
    Json atDefaults = Json::array();
    for (const DefaultedSetting& d : defaulted)
      atDefaults.push_back(Json{{"setting", std::string(d.setting->name)}, {"now", d.json}});
    io.Put(Json{{"backup", r.backupDirectory.empty() ? Json(nullptr) : Json(r.backupDirectory)},
                {"backed_up", r.backedUp},
                {"mended", FindingsJson(r.mended)},
                {"rebuilt", r.rebuilt},
                {"left", FindingsJson(r.left)},
                {"settings_at_defaults", atDefaults}});
    return code;
  }
  if (!r.backupDirectory.empty()) {
    io.out << "Copied";
    for (const std::string& name : r.backedUp) io.out << " " << name;
    io.out << " to " << r.backupDirectory << "/\n";
  }
  for (const Finding& f : r.mended) io.out << "Mended: " << FindingText(f) << "\n";
  for (const std::string& name : r.rebuilt) io.out << "Made anew from the players: " << name << "\n";
  for (const Finding& f : r.left) io.out << "Left as it is: " << FindingText(f) << "\n";
  if (!defaulted.empty()) {
    io.out << Name(io.store, DataFile::Settings) << " ended before these settings; they are back at their defaults:";
    std::string sep = " ";
    for (const DefaultedSetting& d : defaulted) {
      io.out << sep << d.setting->name << " " << d.text;
      sep = ", ";
    }
    io.out << ".\nSet each again with " << kProgram << " set NAME VALUE (" << kProgram << " settings shows them).\n";
  }
  if (r.mended.empty() && r.left.empty()) io.out << "Nothing to repair: the data files are sound.\n";
  if (!r.left.empty())
    io.out << r.left.size() << (r.left.size() == 1 ? " problem" : " problems") << " left for the sysop to settle.\n";
  return code;
}

}  // namespace fm::admin
