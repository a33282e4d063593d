#include "admin/admin.h"

#include <charconv>
#include <exception>
#include <functional>
#include <iomanip>
#include <sstream>

#include "admin/json.h"
#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "datafiles/file_checks.h"
#include "datafiles/maintenance.h"
#include "datafiles/node_lock.h"
#include "door/door.h"
#include "base/cp437.h"
#include "platform/platform.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/record_file.h"
#include "screens/bulletin.h"
#include "screens/screens.h"
#include "text/format.h"

#ifndef FM_VERSION
#define FM_VERSION "0"
#endif

namespace fm::admin {
namespace {

constexpr const char* kProgram = "flintmarlin-admin";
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
};

std::string Utf8(std::string_view cp437) { return Cp437GlyphsToUtf8(cp437); }

// Scores as the game shows them: the whole part with thousands separators.
std::string Points(SixByteReal value) { return GroupThousands(RealToDigits(value, 10)); }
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

std::string Name(DataFile file) { return std::string(DataFileName(file)); }

// ---- reading ---------------------------------------------------------------

// A single-record file that could not be read: too short, or the error of
// opening it.
[[noreturn]] void FailedRead(DataFile file) {
  std::vector<std::uint8_t> bytes;
  const int error = ReadWholeFile(DataFilePath(file), bytes);
  if (error != 0) FileRunTimeError(error, DataFilePath(file), true);
  RunTimeError(kReadPastEnd);
}

GameSettings SettingsForShowing(bool& present) {
  SetFileInHand(Name(DataFile::Settings));
  present = FileExists(DataFileName(DataFile::Settings));
  if (!present) return NewGameSettings();
  GameSettings settings;
  if (!ReadGameSettings(1, settings)) FailedRead(DataFile::Settings);
  return settings;
}

HallOfFame HallForShowing() {
  SetFileInHand(Name(DataFile::HallOfFame));
  if (!FileExists(DataFileName(DataFile::HallOfFame))) return NewHallOfFame();
  HallOfFame hall;
  if (!ReadHallOfFame(1, hall)) FailedRead(DataFile::HallOfFame);
  return hall;
}

// The table as RebuildHighScores would make it now, without storing it.
HighScoreTable RankedNow() {
  SetFileInHand(Name(DataFile::Players));
  HighScoreTable table = ClearedHighScoreTable();
  ScanPlayers([&](std::int16_t, const PlayerRecord& p) {
    MergeIntoHighScores(table, p.PlayerName, p.TotalScore);
    return true;
  });
  return table;
}

// ---- commands --------------------------------------------------------------

int Players(const Io& io) {
  SetFileInHand(Name(DataFile::Players));
  std::vector<std::pair<std::int16_t, PlayerRecord>> players;
  ScanPlayers([&](std::int16_t position, const PlayerRecord& p) {
    players.emplace_back(position, p);
    return true;
  });
  if (io.line.json) {
    JsonArray array;
    for (const auto& [position, p] : players) {
      array.Add(JsonObject()
                    .Integer("number", position)
                    .Text("name", Utf8(p.PlayerName))
                    .Number("total_score", p.TotalScore.ToDouble())
                    .Number("today_score", p.TodayScore.ToDouble())
                    .Integer("rolls_today", p.RollsToday)
                    .Integer("rolls_allowed", p.RollsAllowed)
                    .Integer("minutes_left", p.MinutesLeft)
                    .Text("last_played", Utf8(p.LastPlayed))
                    .str());
    }
    io.out << array.str() << "\n";
    return kExitDone;
  }
  if (players.empty()) {
    io.out << "No players in " << Name(DataFile::Players) << ".\n";
    return kExitDone;
  }
  io.out << Right("No.", 5) << "  " << Column("Name", 30) << Right("Total score", 16) << Right("Today's score", 16)
         << "  " << Column("Rolls", 13) << Right("Minutes", 7) << "  Last played\n";
  for (const auto& [position, p] : players) {
    io.out << Right(std::to_string(position), 5) << "  " << Column(p.PlayerName, 30) << Right(Points(p.TotalScore), 16)
           << Right(Points(p.TodayScore), 16) << "  "
           << Column(IntegerText(p.RollsToday) + " of " + IntegerText(p.RollsAllowed), 13)
           << Right(Count(p.MinutesLeft), 7) << "  " << Utf8(p.LastPlayed) << "\n";
  }
  io.out << players.size() << (players.size() == 1 ? " player.\n" : " players.\n");
  return kExitDone;
}


int Top(const Io& io) {
  const HighScoreTable table = RankedNow();
  const HallOfFame hall = HallForShowing();
  if (io.line.json) {
    JsonArray top, champions;
    for (int k = 0; k < kHighScorePlaces; ++k) {
      top.Add(JsonObject()
                  .Integer("place", k + 1)
                  .Text("name", Utf8(table.Names[k]))
                  .Number("score", table.Scores[k].ToDouble())
                  .str());
    }
    for (int m = 0; m < kMonths; ++m) {
      champions.Add(JsonObject()
                        .Text("month", kMonthNames[m])
                        .Text("name", Utf8(hall.ChampionNames[m]))
                        .Number("score", hall.ChampionScores[m].ToDouble())
                        .str());
    }
    io.out << JsonObject()
                  .Raw("top_ten", top.str())
                  .Text("month", Utf8(hall.Month))
                  .Raw("hall_of_fame", champions.str())
                  .str()
           << "\n";
    return kExitDone;
  }
  io.out << "Top ten, as the high-score view ranks the players now:\n";
  for (int k = 0; k < kHighScorePlaces; ++k) {
    io.out << Right(std::to_string(k + 1), 4) << "  " << Column(table.Names[k], 30)
           << PadLeft(Points(table.Scores[k]), 16) << "\n";
  }
  io.out << "\nHall of fame (the month being played: " << Utf8(hall.Month) << "):\n";
  for (int m = 0; m < kMonths; ++m) {
    io.out << "   " << kMonthNames[m] << "  " << Column(hall.ChampionNames[m], 30)
           << PadLeft(Points(hall.ChampionScores[m]), 16) << "\n";
  }
  return kExitDone;
}

int Settings(const Io& io) {
  bool present = false;
  const GameSettings s = SettingsForShowing(present);
  if (io.line.json) {
    io.out << JsonObject()
                  .Bool("file_present", present)
                  .Bool("bells_on", s.BellsOn)
                  .Integer("sysop_level", s.SysopLevel)
                  .Integer("rolls_per_day", s.RollsPerDay)
                  .Number("today_high_score", s.TodayHighScore.ToDouble())
                  .Text("today_high_name", Utf8(s.TodayHighName))
                  .Text("today_high_date", Utf8(s.TodayHighDate))
                  .Number("jackpot", s.JackpotAmount.ToDouble())
                  .Integer("data_version", s.DataVersion)
                  .str()
           << "\n";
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
         << "Today's high:   " << Points(s.TodayHighScore) << " by " << Utf8(s.TodayHighName)
         << (s.TodayHighDate.empty() ? std::string() : " on " + Utf8(s.TodayHighDate)) << "\n"
         << "Jackpot:        " << Points(s.JackpotAmount) << "\n"
         << "Data version:   " << s.DataVersion << "\n";
  return kExitDone;
}

int Refuse(const Io& io, const std::string& why) {
  io.err << kProgram << ": " << why << "; nothing was changed\n";
  return kExitUsage;
}

// A whole number written in digits only, within [low, high].
bool ParseWhole(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (text.empty() || text.size() > 15) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

struct Setting {
  std::string_view name;
  std::string_view values;  // for the refusal
  std::int64_t low, high;
  std::function<std::string(const GameSettings&)> show;
  std::function<void(GameSettings&, std::int64_t)> apply;
};

const std::vector<Setting>& SettingsTable() {
  static const std::vector<Setting> table = {
      {"sysop-level", "a whole number from 0 to 32000", kLowestSysopLevel, kHighestSysopLevel,
       [](const GameSettings& s) { return std::to_string(s.SysopLevel); },
       [](GameSettings& s, std::int64_t v) { s.SysopLevel = static_cast<std::int32_t>(v); }},
      {"rolls-per-day", "a whole number from 0 to 500", kLowestRollsPerDay, kHighestRollsPerDay,
       [](const GameSettings& s) { return std::to_string(s.RollsPerDay); },
       [](GameSettings& s, std::int64_t v) { s.RollsPerDay = static_cast<std::int16_t>(v); }},
      {"bells", "on or off", 0, 1, [](const GameSettings& s) { return std::string(s.BellsOn ? "on" : "off"); },
       [](GameSettings& s, std::int64_t v) { s.BellsOn = v != 0; }},
      {"jackpot", "a whole number of points, 0 or more (at most 15 digits)", 0, 999'999'999'999'999,
       [](const GameSettings& s) { return Points(s.JackpotAmount); },
       [](GameSettings& s, std::int64_t v) { s.JackpotAmount = SixByteReal::FromDouble(static_cast<double>(v)); }},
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
  const bool good = setting->name == "bells" ? (args[1] == "on" || args[1] == "off")
                                             : ParseWhole(args[1], setting->low, setting->high, value);
  if (setting->name == "bells") value = args[1] == "on";
  if (!good) {
    return Refuse(io, std::string(setting->name) + " must be " + std::string(setting->values) + ", not \"" + args[1] +
                          "\"");
  }
  SetFileInHand(Name(DataFile::Settings));
  const GameSettings loaded = LoadGameSettings();
  std::string before;
  GameSettings inMemory = loaded;
  setting->apply(inMemory, value);
  const GameSettings stored = UpdateGameSettings(inMemory, [&](GameSettings& s) {
    before = setting->show(s);
    setting->apply(s, value);
  });
  if (before.empty()) before = setting->show(loaded);
  const std::string after = setting->show(stored);
  if (io.line.json) {
    io.out << JsonObject().Text("setting", setting->name).Text("was", before).Text("now", after).str() << "\n";
  } else {
    io.out << setting->name << ": " << before << " -> " << after << "\n";
  }
  return kExitDone;
}

int Delete(const Io& io) {
  if (io.line.args.empty()) return Refuse(io, "delete takes the player's name: delete NAME");
  std::string typed;
  for (const std::string& word : io.line.args) typed += (typed.empty() ? "" : " ") + word;
  const DeletedPlayer deleted = DeletePlayer(Utf8ToCp437(typed));
  if (!deleted.found) {
    io.err << kProgram << ": no player named \"" << typed << "\" in " << Name(DataFile::Players)
           << "; nothing was changed\n";
    return kExitProblem;
  }
  if (io.line.json) {
    io.out << JsonObject()
                  .Text("deleted", Utf8(deleted.record.PlayerName))
                  .Integer("number", deleted.place)
                  .Integer("players_left", deleted.playersLeft)
                  .str()
           << "\n";
  } else {
    io.out << "Deleted " << Utf8(deleted.record.PlayerName) << " (record " << deleted.place << "); "
           << deleted.playersLeft << (deleted.playersLeft == 1 ? " player" : " players")
           << " left, later records renumbered; the high-score table rebuilt.\n";
  }
  return kExitDone;
}

int Bulletin(const Io& io) {
  SetFileInHand(Name(DataFile::HighScores));
  const HighScoreTable table = RebuildHighScores();
  SetFileInHand(kBulletinFileName);
  WriteTopTenBulletin(table);
  if (io.line.json) {
    io.out << JsonObject().Text("written", kBulletinFileName).str() << "\n";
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

std::string FindingJson(const Finding& f) {
  return JsonObject()
      .Text("file", f.file)
      .Raw("record", f.record >= 0 ? std::to_string(f.record) : "null")
      .Raw("field", f.field.empty() ? "null" : JsonString(f.field))
      .Text("problem", Utf8(f.problem))
      .Bool("mendable", f.mendable)
      .str();
}

std::string FindingsJson(const std::vector<Finding>& findings) {
  JsonArray array;
  for (const Finding& f : findings) array.Add(FindingJson(f));
  return array.str();
}

int Check(const Io& io) {
  const std::vector<Finding> findings = CheckDataFiles();
  if (io.line.json) {
    io.out << JsonObject().Bool("clean", findings.empty()).Raw("findings", FindingsJson(findings)).str() << "\n";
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
  Platform& platform = ThePlatform();
  const CalendarDate d = platform.Today();
  const TimeOfDay t = platform.Now();
  std::ostringstream s;
  s << std::setfill('0') << std::setw(4) << d.year << std::setw(2) << d.month << std::setw(2) << d.day << '-'
    << std::setw(2) << t.hours << std::setw(2) << t.minutes << std::setw(2) << t.seconds;
  return s.str();
}

int Repair(const Io& io) {
  const RepairResult r = RepairDataFiles(Stamp());
  const int code = r.left.empty() ? kExitDone : kExitProblem;
  if (io.line.json) {
    JsonArray backedUp, rebuilt;
    for (const std::string& name : r.backedUp) backedUp.Add(JsonString(name));
    for (const std::string& name : r.rebuilt) rebuilt.Add(JsonString(name));
    io.out << JsonObject()
                  .Raw("backup", r.backupDirectory.empty() ? "null" : JsonString(r.backupDirectory))
                  .Raw("backed_up", backedUp.str())
                  .Raw("mended", FindingsJson(r.mended))
                  .Raw("rebuilt", rebuilt.str())
                  .Raw("left", FindingsJson(r.left))
                  .str()
           << "\n";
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
  if (r.mended.empty() && r.left.empty()) io.out << "Nothing to repair: the data files are sound.\n";
  if (!r.left.empty()) io.out << r.left.size() << " problems left for the sysop to settle.\n";
  return code;
}

int Reset(const Io& io) {
  SetFileInHand(Name(DataFile::Players));
  const std::int32_t players = CountPlayers();
  if (io.line.yes) StartNewGame();
  if (io.line.json) {
    io.out << JsonObject().Bool("done", io.line.yes).Integer("players_erased", io.line.yes ? players : 0).str() << "\n";
  } else if (!io.line.yes) {
    io.out << "reset would start a new game, as the monthly rollover does: erase " << Name(DataFile::Players) << " ("
           << players << " players) and " << Name(DataFile::HighScores)
           << ", and keep the settings and the hall of fame (no champion is entered).\n"
           << "Nothing was changed; run " << kProgram << " reset --yes to do it.\n";
  } else {
    io.out << "A new game: " << players << " players and the high-score table erased; the settings and the hall of "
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

constexpr Command kCommands[] = {
    {"players", "players", "every player in file order", Players, false},
    {"top", "top", "the top ten as the high-score view ranks them now, and the hall of fame", Top, false},
    {"settings", "settings", "the settings record", Settings, false},
    {"set", "set sysop-level N | rolls-per-day N | bells on|off | jackpot N",
     "change a setting (0-32000, 0-500, on/off, 0 or more)", Set, true},
    {"delete", "delete NAME", "remove a player; later records move up, the high scores are rebuilt", Delete, true},
    {"bulletin", "bulletin", "rebuild the high scores and write MARLNTOP.ANS as the door does", Bulletin, false},
    {"check", "check", "report every problem in the data files (exit 1 when any)", Check, false},
    {"repair", "repair", "back up to data/backup/, then mend what check finds where it can", Repair, false},
    {"reset", "reset [--yes]", "start a new game as the monthly rollover does (only says what without --yes)", Reset,
     false},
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
    if (!optionsEnd && !arg.empty() && arg[0] == '-' && !LooksLikeNumber(arg)) {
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

}  // namespace

std::string Utf8ToCp437(std::string_view utf8) { return fm::Utf8ToCp437(utf8); }

int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!Parse(args, line, error)) {
    err << kProgram << ": " << error << "\n" << Usage();
    return kExitUsage;
  }
  if (line.version) {
    out << kProgram << " " << FM_VERSION << "\n";
    return kExitDone;
  }
  if (line.help || line.command.empty()) {
    (line.help ? out : err) << Usage();
    return line.help ? kExitDone : kExitUsage;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (c.name == line.command) command = &c;
  }
  if (command == nullptr) {
    err << kProgram << ": unknown command \"" << line.command << "\"\n" << Usage();
    return kExitUsage;
  }
  if (!command->takesArguments && !line.args.empty()) {
    err << kProgram << ": " << command->name << " takes no arguments (\"" << line.args[0] << "\")\n";
    return kExitUsage;
  }
  if (line.yes && command->run != Reset) {
    err << kProgram << ": --yes belongs to reset only\n";
    return kExitUsage;
  }
  if (!line.directory.empty()) {
    if (int failed = ChangeDirectory(line.directory); failed != 0) {
      err << kProgram << ": " << line.directory << ": run-time error " << static_cast<int>(kPathNotFound)
          << " (the door's directory cannot be entered)\n";
      return kPathNotFound;
    }
  }
  if (command->run != Help && !DirectoryExists("data")) {
    err << kProgram << ": data: run-time error " << static_cast<int>(kPathNotFound) << " (path not found: no data directory in "
        << CurrentDirectory() << "; -C DIR names the door's directory)\n";
    return kPathNotFound;
  }
  SetLockWaitNotice([&err](DataFile file) {
    err << kProgram << ": waiting for the node lock (" << kLockFileName << ") to change " << DataFileName(file)
        << "...\n";
    err.flush();
  });
  SetFileInHand("");
  int code = kExitDone;
  try {
    code = command->run(Io{line, out, err});
  } catch (const ProgramEnd& end) {
    code = end.exitCode;
    if (end.runTimeError) {
      err << kProgram << ": " << (FileInHand().empty() ? std::string("data") : FileInHand()) << ": run-time error "
          << end.exitCode << " (" << RunTimeErrorName(end.exitCode)
          << (end.detail.empty() ? std::string() : "; " + end.detail) << ")\n";
    }
  } catch (const std::exception& failure) {
    code = kUnexpectedFailure;
    err << kProgram << ": " << (FileInHand().empty() ? std::string("data") : FileInHand()) << ": " << failure.what()
        << "\n";
  }
  SetLockWaitNotice(nullptr);
  return code;
}

}  // namespace fm::admin
