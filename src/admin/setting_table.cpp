#include "admin/setting_table.h"

#include "admin/record_text.h"
#include "base/format.h"
#include "datafiles/rules.h"

namespace fm::admin {

const std::vector<Setting>& SettingsTable() {
  static const std::vector<Setting> table = {
      {"sysop-level", "SysopLevel", "a whole number from 0 to 32000", kSysopLevels.low, kSysopLevels.high,
       [](const GameSettings& s) { return std::to_string(s.SysopLevel); },
       [](GameSettings& s, std::int64_t v) { s.SysopLevel = static_cast<std::int32_t>(v); },
       [](const GameSettings& s) { return Json(s.SysopLevel); }},
      {"rolls-per-day", "RollsPerDay", "a whole number from 0 to 500", kRollsPerDay.low, kRollsPerDay.high,
       [](const GameSettings& s) { return std::to_string(s.RollsPerDay); },
       [](GameSettings& s, std::int64_t v) { s.RollsPerDay = static_cast<std::int16_t>(v); },
       [](const GameSettings& s) { return Json(s.RollsPerDay); }},
      {"bells", "BellsOn", "on or off", 0, 1,
       [](const GameSettings& s) { return std::string(s.BellsOn ? "on" : "off"); },
       [](GameSettings& s, std::int64_t v) { s.BellsOn = v != 0; },
       [](const GameSettings& s) { return Json(s.BellsOn ? "on" : "off"); }},
      // Every whole number up to 2^40 is held exactly by the record's six-byte
      // real; above it some are rounded (12,345,678,901,234 would store
      // 12,345,678,901,232).
      {"jackpot", "JackpotAmount",
       "a whole number of points from 0 to 1,099,511,627,776 (what the settings record holds exactly)", 0,
       std::int64_t{1} << 40, [](const GameSettings& s) { return SignedPointsText(s.JackpotAmount); },
       [](GameSettings& s, std::int64_t v) { s.JackpotAmount = SixByteReal::FromDouble(static_cast<double>(v)); },
       [](const GameSettings& s) { return FieldJson(s.JackpotAmount); }},
  };
  return table;
}

}  // namespace fm::admin
