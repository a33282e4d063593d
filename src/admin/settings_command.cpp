// flintmarlin-admin settings: the settings record.
#include "admin/commands.h"
#include "admin/record_text.h"
#include "base/format.h"
#include "datafiles/datafiles.h"
#include "storage/file_checks.h"

namespace fm::admin {
namespace {

GameSettings SettingsForShowing(const DataStore& store, bool& present) {
  present = FileExists(DataFileName(DataFile::Settings));
  return present ? StoredSettings(store) : NewGameSettings();
}

}  // namespace

int SettingsCommand(const CommandContext& io) {
  bool present = false;
  const GameSettings s = SettingsForShowing(io.store, present);
  if (io.json) {
    io.Put(WithFields(Json{{"file_present", present}}, s));
    return kExitDone;
  }
  if (!present) {
    io.out << "No " << Name(io.store, DataFile::Settings) << " yet; the door makes it with these values:\n";
  }
  io.out << "Bells:          " << (s.BellsOn ? "on" : "off") << "\n"
         << "Sysop level:    " << s.SysopLevel
         << (s.SysopLevel <= 0 ? " (not set: no remote caller is the sysop; set it with 'set sysop-level N')" : "")
         << "\n"
         << "Rolls per day:  " << s.RollsPerDay << "\n"
         << "Today's high:   " << SignedPointsText(s.TodayHighScore) << " by " << Utf8(s.TodayHighName)
         << (s.TodayHighDate.empty() ? std::string() : " on " + Utf8(s.TodayHighDate)) << "\n"
         << "Jackpot:        " << SignedPointsText(s.JackpotAmount) << "\n"
         << "Data version:   " << s.DataVersion << "\n";
  return kExitDone;
}

}  // namespace fm::admin
