#include "admin/admin.h"

#include <ctime>
#include <algorithm>
#include <cstdio>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <iomanip>
#include <sstream>
#include <type_traits>

#include "admin/commands.h"
#include "admin/daily_command.h"
#include "admin/init_command.h"
#include "admin/league_commands.h"
#include "base/ascii.h"
#include "base/clock.h"
#include "base/cp437.h"
#include "base/format.h"
#include "base/run_time_error.h"
#include "base/sysop_log.h"
#include "datafiles/bulletin.h"
#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "datafiles/store.h"
#include "datafiles/maintenance.h"
#include "datafiles/node_lock.h"
#include "datafiles/rules.h"
#include "storage/file_checks.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "storage/record_file.h"

#ifndef FM_VERSION
#define FM_VERSION "0"
#endif

namespace fm::admin {
namespace {

constexpr const char* kProgram = "flintmarlin-admin";
// The door's log, in its directory.
constexpr const char* kDoorLogFile = "flintmarlin.log";
// An end the tool did not plan for, numbered as the door numbers it.
constexpr int kUnexpectedFailure = 255;

struct CommandLine {
  std::string directory;
  bool json = false;
  bool yes = false;
  bool help = false;
  bool version = false;
  std::string command;
  std::vector<std::string> args;
};

struct Io {
  const CommandLine& line;
  std::ostream& out;
  std::ostream& err;
  DataStore& store;
};

int Complain(const Io& io, int code, const std::string& message) {
  return admin::Complain(io.err, io.line.json, code, message);
}

std::string Utf8(std::string_view cp437) { return Cp437GlyphsToUtf8(cp437); }

std::string Count(std::int32_t value) {
  return value < 0 ? "-" + GroupThousands(IntegerText(-value)) : GroupThousands(IntegerText(value));
}

// CP437 text left-aligned in `width` columns, as UTF-8.
std::string Column(std::string_view cp437, std::size_t width) {
  std::string text(cp437);
  if (text.size() < width) text.append(width - text.size(), ' ');
  return Utf8(text);
}
std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A data file as the sysop finds it on disk.
std::string Name(DataFile file) { return DataFilePath(file); }

// "1 player", "3 players".
std::string PlayersText(std::int64_t count) { return std::to_string(count) + (count == 1 ? " player" : " players"); }

// ---- JSON ------------------------------------------------------------------

// One line of JSON on standard output.
void PutJson(const Io& io, const Json& value) { io.out << JsonText(value) << "\n"; }

// A field of a record as the tool shows it: texts as UTF-8, scores as
// numbers, counts as integers.
Json FieldJson(const std::string& cp437) { return Utf8(cp437); }
Json FieldJson(SixByteReal value) { return JsonNumber(value.ToDouble()); }
Json FieldJson(bool value) { return value; }
Json FieldJson(std::int16_t value) { return value; }
Json FieldJson(std::int32_t value) { return value; }

// The record's fields that have a JSON key, in the record's order, after
// what `object` holds already.
template <class Record>
Json WithFields(Json object, const Record& record) {
  Record::Fields(record, [&](const FieldSpec& f, const auto& member) {
    if (!f.json.empty()) object[std::string(f.json)] = FieldJson(member);
  });
  return object;
}

// ---- reading ---------------------------------------------------------------

// A single-record file that could not be read: too short, or the error of
// opening it.
[[noreturn]] void FailedRead(DataFile file) {
  std::vector<std::uint8_t> bytes;
  const int error = ReadWholeFile(DataFilePath(file), bytes);
  if (error != 0) FileRunTimeError(error, DataFilePath(file), true);
  RunTimeError(kReadPastEnd);
}

GameSettings SettingsForShowing(const DataStore& store, bool& present) {
  return NamingFile(Name(DataFile::Settings), [&] {
    present = FileExists(DataFileName(DataFile::Settings));
    if (!present) return NewGameSettings();
    GameSettings settings;
    if (!ReadGameSettings(store, 1, settings)) FailedRead(DataFile::Settings);
    return settings;
  });
}

HallOfFame HallForShowing(const DataStore& store) {
  return NamingFile(Name(DataFile::HallOfFame), [&] {
    if (!FileExists(DataFileName(DataFile::HallOfFame))) return NewHallOfFame();
    HallOfFame hall;
    if (!ReadHallOfFame(store, 1, hall)) FailedRead(DataFile::HallOfFame);
    return hall;
  });
}

// The table as RebuildHighScores would make it now, without storing it.
HighScoreTable RankedNow(const DataStore& store) {
  HighScoreTable table = ClearedHighScoreTable();
  NamingFile(Name(DataFile::Players), [&] {
    ScanPlayers(store, [&](std::int16_t, const PlayerRecord& p) {
      MergeIntoHighScores(table, p.PlayerName, p.TotalScore);
      return true;
    });
  });
  return table;
}

// ---- commands --------------------------------------------------------------

int Players(const Io& io) {
  std::vector<std::pair<std::int16_t, PlayerRecord>> players;
  NamingFile(Name(DataFile::Players), [&] {
    ScanPlayers(io.store, [&](std::int16_t position, const PlayerRecord& p) {
      players.emplace_back(position, p);
      return true;
    });
  });
  if (io.line.json) {
    Json array = Json::array();
    for (const auto& [position, p] : players) array.push_back(WithFields(Json{{"number", position}}, p));
    PutJson(io, array);
    return kExitDone;
  }
  if (players.empty()) {
    io.out << "No players in " << Name(DataFile::Players) << ".\n";
    return kExitDone;
  }
  io.out << Right("No.", 5) << "  " << Column("Name", 30) << Right("Total score", 16) << Right("Today's score", 16)
         << "  " << Column("Rolls", 13) << Right("Minutes", 7) << "  Last played\n";
  for (const auto& [position, p] : players) {
    io.out << Right(std::to_string(position), 5) << "  " << Column(p.PlayerName, 30) << Right(SignedPointsText(p.TotalScore), 16)
           << Right(SignedPointsText(p.TodayScore), 16) << "  "
           << Column(IntegerText(p.RollsToday) + " of " + IntegerText(p.RollsAllowed), 13)
           << Right(Count(p.MinutesLeft), 7) << "  " << Utf8(p.LastPlayed) << "\n";
  }
  io.out << PlayersText(static_cast<std::int64_t>(players.size())) << ".\n";
  return kExitDone;
}


int Top(const Io& io) {
  const HighScoreTable table = RankedNow(io.store);
  const HallOfFame hall = HallForShowing(io.store);
  if (io.line.json) {
    Json top = Json::array(), champions = Json::array();
    // The tables' fillers are nobody's: a place nobody holds is left out
    // of the ranking, a month without a champion has none (null).
    const auto filler = [](const std::string& name, std::string_view fillerName, SixByteReal score) {
      return name == fillerName && score.ToDouble() == 0;
    };
    for (int k = 0; k < kHighScorePlaces; ++k) {
      if (filler(table.Names[k], kNoHolderName, table.Scores[k])) continue;
      top.push_back(Json{{"place", k + 1}, {"name", Utf8(table.Names[k])}, {"score", FieldJson(table.Scores[k])}});
    }
    for (int m = 0; m < kMonths; ++m) {
      const bool none = filler(hall.ChampionNames[m], kNoChampionName, hall.ChampionScores[m]);
      champions.push_back(Json{{"month", std::string(kMonthNames[m])},
                               {"name", none ? Json(nullptr) : Json(Utf8(hall.ChampionNames[m]))},
                               {"score", none ? Json(nullptr) : FieldJson(hall.ChampionScores[m])}});
    }
    PutJson(io, Json{{"top_ten", top}, {"month", Utf8(hall.Month)}, {"hall_of_fame", champions}});
    return kExitDone;
  }
  io.out << "Top ten, as the high-score view ranks the players now:\n";
  for (int k = 0; k < kHighScorePlaces; ++k) {
    io.out << Right(std::to_string(k + 1), 4) << "  " << Column(table.Names[k], 30)
           << PadLeft(SignedPointsText(table.Scores[k]), 16) << "\n";
  }
  io.out << "\nHall of fame (the month being played: " << Utf8(hall.Month) << "):\n";
  for (int m = 0; m < kMonths; ++m) {
    io.out << "   " << kMonthNames[m] << "  " << Column(hall.ChampionNames[m], 30)
           << PadLeft(SignedPointsText(hall.ChampionScores[m]), 16) << "\n";
  }
  return kExitDone;
}

int Settings(const Io& io) {
  bool present = false;
  const GameSettings s = SettingsForShowing(io.store, present);
  if (io.line.json) {
    PutJson(io, WithFields(Json{{"file_present", present}}, s));
    return kExitDone;
  }
  if (!present) {
    io.out << "No " << Name(DataFile::Settings) << " yet; the door makes it with these values:\n";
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

int Refuse(const Io& io, const std::string& why) { return Complain(io, kExitUsage, why + "; nothing was changed"); }

// A whole number written in digits only, within [low, high]; grouped by
// commas as the tool writes numbers ("25,000") it is taken too.
bool ParseWhole(const std::string& written, std::int64_t low, std::int64_t high, std::int64_t& value) {
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != ',') {
      text.push_back(written[i]);
      continue;
    }
    // Each comma closes a group: 1 to 3 digits before the first, 3 after each.
    const std::size_t next = written.find(',', i + 1);
    const std::size_t group = (next == std::string::npos ? written.size() : next) - i - 1;
    if (text.empty() || (text.size() > 3 && written.find(',') == i) || group != 3) return false;
  }
  if (text.empty() || text.size() > 15) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

struct Setting {
  std::string_view name;
  std::string_view field;   // the record's name of the field
  std::string_view values;  // for the refusal
  std::int64_t low, high;
  std::function<std::string(const GameSettings&)> show;
  std::function<void(GameSettings&, std::int64_t)> apply;
  // The value under --json: a number as a number, the bells as their word.
  std::function<Json(const GameSettings&)> json;
};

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
      {"bells", "BellsOn", "on or off", 0, 1, [](const GameSettings& s) { return std::string(s.BellsOn ? "on" : "off"); },
       [](GameSettings& s, std::int64_t v) { s.BellsOn = v != 0; },
       [](const GameSettings& s) { return Json(s.BellsOn ? "on" : "off"); }},
      // Every whole number up to 2^40 is held exactly by the record's six-byte
      // real; above it some are rounded (12,345,678,901,234 would store
      // 12,345,678,901,232).
      {"jackpot", "JackpotAmount",
       "a whole number of points from 0 to 1,099,511,627,776 (what the settings record holds exactly)", 0,
       std::int64_t{1} << 40,
       [](const GameSettings& s) { return SignedPointsText(s.JackpotAmount); },
       [](GameSettings& s, std::int64_t v) { s.JackpotAmount = SixByteReal::FromDouble(static_cast<double>(v)); },
       [](const GameSettings& s) { return FieldJson(s.JackpotAmount); }},
  };
  return table;
}

int Set(const Io& io) {
  const auto& args = io.line.args;
  if (args.size() != 2) return Refuse(io, "set takes a setting and a value: set sysop-level|rolls-per-day|bells|jackpot VALUE");
  const Setting* setting = nullptr;
  for (const Setting& s : SettingsTable()) {
    if (s.name == args[0]) setting = &s;
  }
  if (setting == nullptr) {
    return Refuse(io, "unknown setting \"" + args[0] + "\"; the settings are sysop-level, rolls-per-day, bells and jackpot");
  }
  std::int64_t value = 0;
  const std::string word = AsciiUpper(args[1]);  // on and off in any letter case
  const bool good = setting->name == "bells" ? (word == "ON" || word == "OFF")
                                             : ParseWhole(args[1], setting->low, setting->high, value);
  if (setting->name == "bells") value = word == "ON";
  if (!good) {
    return Refuse(io, std::string(setting->name) + " must be " + std::string(setting->values) + ", not \"" + args[1] +
                          "\"");
  }
  std::string before;
  Json beforeJson;
  ForgetLostWrites(io.store);
  const GameSettings stored = NamingFile(Name(DataFile::Settings), [&] {
    GameSettings merged = UpdateGameSettings(io.store, LoadGameSettings(io.store), [&](GameSettings& s) {
      before = setting->show(s);
      beforeJson = setting->json(s);
      setting->apply(s, value);
    });
    // The door goes on when a settings write fails; the tool, asked for
    // the change, ends with the error instead of saying it was made.
    if (int error = LastLostWrite(io.store); error != 0) FileRunTimeError(error, DataFilePath(DataFile::Settings), true);
    return merged;
  });
  const std::string after = setting->show(stored);
  if (io.line.json) {
    PutJson(io, Json{{"setting", std::string(setting->name)}, {"was", beforeJson}, {"now", setting->json(stored)}});
  } else {
    io.out << setting->name << ": " << before << " -> " << after << "\n";
  }
  return kExitDone;
}

int Delete(const Io& io) {
  if (io.line.args.empty()) return Refuse(io, "delete takes the player's name: delete NAME");
  std::string typed;
  for (const std::string& word : io.line.args) typed += (typed.empty() ? "" : " ") + word;
  const DeletedPlayer deleted = DeletePlayer(io.store, Utf8ToCp437(typed));
  if (!deleted.found) {
    return Complain(io, kExitProblem,
                    "no player named \"" + typed + "\" in " + Name(DataFile::Players) + "; nothing was changed");
  }
  if (io.line.json) {
    PutJson(io, Json{{"deleted", Utf8(deleted.record.PlayerName)},
                     {"number", deleted.place},
                     {"players_left", deleted.playersLeft}});
  } else {
    io.out << "Deleted " << Utf8(deleted.record.PlayerName) << " (record " << deleted.place << "); "
           << PlayersText(deleted.playersLeft)
           << " left, later records renumbered; the high-score table rebuilt.\n";
  }
  return kExitDone;
}

int Bulletin(const Io& io) {
  const HighScoreTable table = NamingFile(Name(DataFile::HighScores), [&] { return RebuildHighScores(io.store); });
  NamingFile(kBulletinFileName, [&] { WriteTopTenBulletin(table); });
  if (io.line.json) {
    PutJson(io, Json{{"written", kBulletinFileName}});
  } else {
    io.out << "Wrote " << kBulletinFileName << " from the high-score table rebuilt now.\n";
  }
  return kExitDone;
}

std::string FindingText(const Finding& f) {
  std::string text = f.file;
  if (f.record >= 0) text += ", record " + std::to_string(f.record);
  if (!f.field.empty()) text += ", " + f.field;
  return text + ": " + Utf8(f.problem);
}

Json FindingJson(const Finding& f) {
  return Json{{"file", f.file},
              {"record", f.record >= 0 ? Json(f.record) : Json(nullptr)},
              {"field", f.field.empty() ? Json(nullptr) : Json(f.field)},
              {"problem", Utf8(f.problem)},
              {"mendable", f.mendable}};
}

Json FindingsJson(const std::vector<Finding>& findings) {
  Json array = Json::array();
  for (const Finding& f : findings) array.push_back(FindingJson(f));
  return array;
}

int Check(const Io& io) {
  const std::vector<Finding> findings = CheckDataFiles(io.store);
  if (io.line.json) {
    PutJson(io, Json{{"clean", findings.empty()}, {"findings", FindingsJson(findings)}});
    return findings.empty() ? kExitDone : kExitProblem;
  }
  if (findings.empty()) {
    io.out << "The data files are sound.\n";
    return kExitDone;
  }
  std::size_t mendable = 0;
  for (const Finding& f : findings) {
    io.out << FindingText(f) << (f.mendable ? "" : " (repair cannot mend this)") << "\n";
    mendable += f.mendable;
  }
  io.out << findings.size() << (findings.size() == 1 ? " problem" : " problems") << " found";
  if (mendable > 0) io.out << "; " << kProgram << " repair mends " << mendable << " of them";
  io.out << ".\n";
  return kExitProblem;
}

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
  const GameSettings now = NamingFile(Name(DataFile::Settings), [&] {
    GameSettings settings;
    if (!ReadGameSettings(store, 1, settings)) FailedRead(DataFile::Settings);
    return settings;
  });
  for (const Setting& setting : SettingsTable()) {
    if (std::find(r.settingsDefaulted.begin(), r.settingsDefaulted.end(), setting.field) != r.settingsDefaulted.end())
      defaulted.push_back({&setting, setting.show(now), setting.json(now)});
  }
  return defaulted;
}

int Repair(const Io& io) {
  const RepairResult r = RepairDataFiles(io.store, Stamp());
  const int code = r.left.empty() ? kExitDone : kExitProblem;
  const auto defaulted = SettingsAtDefaults(io.store, r);
  if (io.line.json) {
    Json atDefaults = Json::array();
    for (const DefaultedSetting& d : defaulted)
      atDefaults.push_back(Json{{"setting", std::string(d.setting->name)}, {"now", d.json}});
    PutJson(io, Json{{"backup", r.backupDirectory.empty() ? Json(nullptr) : Json(r.backupDirectory)},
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
    io.out << Name(DataFile::Settings) << " ended before these settings; they are back at their defaults:";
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

int Reset(const Io& io) {
  const std::int32_t players = NamingFile(Name(DataFile::Players), [&] {
    const std::int32_t count = CountPlayers(io.store);
    if (io.line.yes) StartNewGame(io.store);
    return count;
  });
  if (io.line.json) {
    // Without --yes: how many a reset would erase.
    PutJson(io, Json{{"done", io.line.yes}, {io.line.yes ? "players_erased" : "players_to_erase", players}});
  } else if (!io.line.yes) {
    io.out << "reset would start a new game, as the monthly rollover does: erase " << Name(DataFile::Players) << " ("
           << PlayersText(players) << ") and " << Name(DataFile::HighScores)
           << ", and keep the settings and the hall of fame (no champion is entered).\n"
           << "Nothing was changed; run " << kProgram << " reset --yes to do it.\n";
  } else {
    io.out << "A new game: " << PlayersText(players) << " and the high-score table erased; the settings and the hall of "
           << "fame kept. " << kProgram << " bulletin writes the empty table into " << kBulletinFileName << ".\n";
  }
  return kExitDone;
}

struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  int (*run)(const Io&);
  bool takesArguments;
};

int Help(const Io& io);
int League(const Io& io) { return RunLeagueCommand(io.line.args, io.line.json, io.out, io.err); }

constexpr Command kCommands[] = {
    {"players", "players", "every player in file order", Players, false},
    {"top", "top", "the top ten as the high-score view ranks them now, and the hall of fame", Top, false},
    {"settings", "settings", "the settings record", Settings, false},
    {"set", "set sysop-level N | rolls-per-day N | bells on|off | jackpot N",
     "change a setting (0-32000, 0-500, on/off, 0-1,099,511,627,776)", Set, true},
    {"delete", "delete NAME", "remove a player; later records move up, the high scores are rebuilt", Delete, true},
    {"bulletin", "bulletin", "rebuild the high scores and write MARLNTOP.ANS as the door does", Bulletin, false},
    {"check", "check", "report every problem in the data files (exit 1 when any)", Check, false},
    {"repair", "repair", "back up to data/backup/, then mend what check finds where it can", Repair, false},
    {"reset", "reset [--yes]", "start a new game as the monthly rollover does (only says what without --yes)", Reset,
     false},
    {"init", "init [DIR] --bbs TYPE --nodes N [--sysop-level L] [--drop-dir PATTERN] [--door PATH] [--names real|alias]",
     "make DIR a door directory for that BBS (enigma, synchronet, mystic, wwiv, talisman, door32, doorsys)",
     [](const Io& io) { return RunInit(io.store, io.line.args, io.line.json, io.out, io.err); }, true},
    {"daily", "daily", "the month's and the day's steps as the first call of the day runs them, then the bulletin",
     [](const Io& io) { return RunDaily(io.store, io.line.json, io.out, io.err); }, false},
    {"league", "league init|keygen|add-member|trust-hub|run|status|reset",
     "the InterBBS league of league.cfg (see docs/league.md)", League, true},
    {"web", kWebSynopsis, kWebSummary, [](const Io& io) { return WebCommand({io.line.args, io.line.json, io.out, io.err, io.store}); }, true},
    {"purge", kPurgeSynopsis, kPurgeSummary, [](const Io& io) { return PurgeCommand({io.line.args, io.line.json, io.out, io.err, io.store}); }, true},
    {"boards", kBoardsSynopsis, kBoardsSummary, [](const Io& io) { return BoardsCommand({io.line.args, io.line.json, io.out, io.err, io.store}); }, true},
    {"help", "help", "this text", Help, false},
};

std::string Usage() {
  std::ostringstream s;
  s << "Usage: " << kProgram << " [-C DIR] COMMAND [ARGS] [--json]\n\n"
    << "DIR is the door's directory (holding data/ and MARLNTOP.ANS), the current one by default.\n"
    << "Changes wait for the door's node lock, so the tool is safe while nodes play.\n\nCommands:\n";
  for (const Command& c : kCommands) s << "  " << c.synopsis << "\n      " << c.summary << "\n";
  s << "\nOptions: --json (answers as JSON), --yes (for reset), --help, --version.\n"
    << "Exit codes: 0 done, 1 a problem found or a name unknown, 2 usage,\n"
    << "the door's run-time error number for an I/O failure (with a line naming the file).\n";
  return s.str();
}

int Help(const Io& io) {
  io.out << Usage();
  return kExitDone;
}

bool LooksLikeNumber(const std::string& arg) { return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9'; }

bool Parse(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The league's own options (init --role ...) are its arguments.
    const bool leagueArgument = line.command == "league" && arg != "--json";
    if (!optionsEnd && !leagueArgument && !arg.empty() && arg[0] == '-' && !LooksLikeNumber(arg)) {
      if (arg == "--") {
        optionsEnd = true;
      } else if (arg == "--json") {
        line.json = true;
      } else if (arg == "--yes") {
        line.yes = true;
      } else if (arg == "--help" || arg == "-h") {
        line.help = true;
      } else if (arg == "--version") {
        line.version = true;
      } else if (arg == "-C") {
        if (i + 1 == args.size()) {
          error = "-C needs a directory";
          return false;
        }
        line.directory = args[++i];
      } else if (arg.starts_with("-C")) {
        line.directory = arg.substr(2);
      } else if (line.command == "init" || (!line.command.empty() && arg.starts_with("--"))) {
        line.args.push_back(arg);  // the command's own options (init's, purge --never-played)
      } else {
        error = "unknown option " + arg;
        return false;
      }
    } else if (line.command.empty()) {
      line.command = arg;
    } else {
      line.args.push_back(arg);
    }
  }
  return true;
}

std::string_view RunTimeErrorName(int code) {
  switch (code) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kAccessDenied:
      return "access denied";
    case kReadPastEnd:
      return "read past the end of the file: a damaged file; see flintmarlin-admin check";
    case kDiskWriteError:
      return "disk write error";
    case kFileNotOpen:
      return "file not open";
    case kDiskReadOnly:
      return "disk is write-protected";
    case kFloatingPointOverflow:
      return "floating-point overflow: a damaged number; see flintmarlin-admin check";
    default:
      return "I/O error";
  }
}

// The tool's way of waiting for the node lock: a line on standard error at
// the start of every wait, for any file; no end of its own (the sysop ends
// the tool when the wait is too long).
class ToolLockWait final : public LockWaitPolicy {
 public:
  ToolLockWait(std::ostream& err, bool json) : err_(err), json_(json) {}
  void Waiting(const DataStore&, DataFile file, LockWait) override {
    const std::string notice =
        "waiting for the node lock (" + LockFilePath() + ") to change " + DataFilePath(file) + "...";
    if (json_)
      err_ << JsonText(Json{{"notice", notice}}) << "\n";
    else
      err_ << kProgram << ": " << notice << "\n";
    err_.flush();
  }
  void LiveHolder(const DataStore&, DataFile, int) override {}

 private:
  std::ostream& err_;
  bool json_;
};

}  // namespace

Json JsonNumber(double value) {
  if (!std::isfinite(value)) return nullptr;
  // A whole number is an integer (10000000000000, not 1e+13) as far as 64
  // bits reach; beyond, it is written in the double's form.
  if (std::trunc(value) == value) {
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) return static_cast<std::int64_t>(value);
    if (value >= 0 && value < 18446744073709551616.0) return static_cast<std::uint64_t>(value);
  }
  return value;
}

std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Utf8ToCp437(std::string_view utf8) { return fm::Utf8ToCp437(utf8); }

std::string UtcDay(std::int64_t unixTime) {
  const std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return "?";
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

int Complain(std::ostream& err, bool json, int code, const std::string& message) {
  if (json) {
    err << JsonText(Json{{"error", message}, {"exit_code", code}}) << "\n";
  } else {
    err << kProgram << ": " << message << "\n";
  }
  return code;
}

void LogToDoorLog(std::string_view line) {
  const TimeOfDay t = TheClock().Now();
  const CalendarDate d = TheClock().Today();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", d.year, d.month, d.day, t.hours, t.minutes,
                t.seconds);
  AppendLogLine(std::string(kDoorLogFile), stamp + Cp437GlyphsToUtf8(line));
}

namespace {

// What went wrong in a door directory is the door's log's too: the tool is
// often run by cron, whose mail nobody reads at once.
void LogInDoorDirectory(std::string_view line) {
  if (DirectoryExists("data")) LogToDoorLog(std::string(kProgram) + ": " + std::string(line));
}

}  // namespace

int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  // Known before the parse, so that a usage error is JSON too.
  const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
  auto complain = [&](int code, const std::string& message) { return admin::Complain(err, json, code, message); };
  auto usageError = [&](const std::string& message) {
    complain(kExitUsage, message);
    if (!json) err << Usage();
    return kExitUsage;
  };
  if (!Parse(args, line, error)) return usageError(error);
  if (line.version) {
    out << kProgram << " " << FM_VERSION << "\n";
    return kExitDone;
  }
  if (line.help) {
    out << Usage();
    return kExitDone;
  }
  if (line.command.empty()) {
    if (json) return complain(kExitUsage, "no command given; " + std::string(kProgram) + " help lists them");
    err << Usage();
    return kExitUsage;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (c.name == line.command) command = &c;
  }
  if (command == nullptr) return usageError("unknown command \"" + line.command + "\"");
  if (!command->takesArguments && !line.args.empty()) {
    return complain(kExitUsage, std::string(command->name) + " takes no arguments (\"" + line.args[0] + "\")");
  }
  if (line.yes && command->run != Reset) return complain(kExitUsage, "--yes belongs to reset only");
  if (!line.directory.empty()) {
    if (int failed = ChangeDirectory(line.directory); failed != 0) {
      return complain(kPathNotFound, line.directory + ": run-time error " + std::to_string(kPathNotFound) +
                                         " (the door's directory cannot be entered; " + kProgram + " init " +
                                         line.directory + " --bbs TYPE --nodes N sets a new one up)");
    }
  }
  if (command->run != Help && command->run != League && command->name != "init" && !DirectoryExists("data")) {
    return complain(kPathNotFound, "no data directory in " + CurrentDirectory() + ": not a door directory yet. " +
                                       kProgram + " init DIR --bbs TYPE --nodes N sets one up (the data files, one " +
                                       "configuration per node, the BBS's menu entry); -C DIR names an existing " +
                                       "door directory. (run-time error " + std::to_string(kPathNotFound) + ")");
  }
  ToolLockWait lockWait(err, json);
  DataStore store;
  SetLockWaitPolicy(store, &lockWait);
  // The sysop runs the tool: what the data files have to report goes to
  // standard error.
  SetSysopLog([&err](std::string_view text) {
    err << kProgram << ": " << text << "\n";
    LogInDoorDirectory(text);
  });
  int code = kExitDone;
  try {
    code = command->run(Io{line, out, err, store});
  } catch (const ProgramEnd& end) {
    code = end.exitCode;
    if (end.runTimeError) {
      const std::string message = (end.file.empty() ? std::string("data") : end.file) + ": run-time error " +
                                  std::to_string(end.exitCode) + " (" + std::string(RunTimeErrorName(end.exitCode)) +
                                  (end.detail.empty() ? std::string() : "; " + end.detail) + ")";
      complain(code, message);
      LogInDoorDirectory(message);
    }
  } catch (const std::exception& failure) {
    code = kUnexpectedFailure;
    complain(code, std::string("data: ") + failure.what());
    LogInDoorDirectory(std::string("data: ") + failure.what());
  }
  SetSysopLog(nullptr);
  return code;
}

}  // namespace fm::admin
