#include "admin/admin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <sstream>

#include "admin/commands.h"
#include "base/clock.h"
#include "base/cp437.h"
#include "base/log_line.h"
#include "base/version.h"
#include "base/run_time_error.h"
#include "datafiles/datafiles.h"
#include "datafiles/node_lock.h"
#include "storage/file_checks.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "storage/record_file.h"


namespace fm::admin {
namespace {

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

struct CommandRow {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  Command* run;
  bool takesArguments;
  // Run where there is no data/ yet (init makes it; the league has files
  // of its own).
  bool outsideDoorDirectory = false;
};

Command HelpCommand;

constexpr CommandRow kCommands[] = {
    {"players", "players", "every player in file order", PlayersCommand, false},
    {"top", "top", "the top ten as the high-score view ranks them now, and the hall of fame", TopCommand, false},
    {"settings", "settings", "the settings record", SettingsCommand, false},
    {"set", "set sysop-level N | rolls-per-day N | bells on|off | jackpot N",
     "change a setting (0-32000, 0-500, on/off, 0-1,099,511,627,776)", SetCommand, true},
    {"delete", "delete NAME", "remove a player; later records move up, the high scores are rebuilt", DeleteCommand,
     true},
    {"bulletin", "bulletin", "rebuild the high scores and write MARLNTOP.ANS as the door does", BulletinCommand, false},
    {"check", "check", "report every problem in the data files (exit 1 when any)", CheckCommand, false},
    {"repair", "repair", "back up to data/backup/, then mend what check finds where it can", RepairCommand, false},
    {"reset", "reset [--yes]", "start a new game as the monthly rollover does (only says what without --yes)",
     ResetCommand, false},
    {"init",
     "init [DIR] --bbs TYPE --nodes N [--sysop-level L] [--drop-dir PATTERN] [--door PATH] [--names real|alias]",
     "make DIR a door directory for that BBS (enigma, synchronet, mystic, wwiv, talisman, door32, doorsys)",
     InitCommand, true, true},
    {"daily", "daily", "the month's and the day's steps as the first call of the day runs them, then the bulletin",
     DailyCommand, false},
    {"league",
     "league init|keygen|add-member|trust-hub|run|status|reset|suspend|resume|remove-member|disqualify|"
     "hall-of-fame|quarantine|set",
     "the InterBBS league of league.cfg (see docs/league.md)", LeagueCommand, true, true},
    {"web", kWebSynopsis, kWebSummary, WebCommand, true},
    {"purge", kPurgeSynopsis, kPurgeSummary, PurgeCommand, true},
    {"boards", kBoardsSynopsis, kBoardsSummary, BoardsCommand, true},
    {"help", "help", "this text", HelpCommand, false, true},
};

std::string Usage() {
  std::ostringstream s;
  s << "Usage: " << kProgram << " [-C DIR] COMMAND [ARGS] [--json]\n\n"
    << "DIR is the door's directory (holding data/ and MARLNTOP.ANS), the current one by default.\n"
    << "Changes wait for the door's node lock, so the tool is safe while nodes play.\n\nCommands:\n";
  for (const CommandRow& c : kCommands) s << "  " << c.synopsis << "\n      " << c.summary << "\n";
  s << "\nOptions: --json (answers as JSON), --yes (for reset), --help, --version.\n"
    << "Exit codes: 0 done, 1 a problem found or a name unknown, 2 usage,\n"
    << "the door's run-time error number for an I/O failure (with a line naming the file).\n";
  return s.str();
}

int HelpCommand(const CommandContext& io) {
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
  void Waiting(const DataStore& store, DataFile file, LockWait) override {
    const std::string notice =
        "waiting for the node lock (" + ShownPath(store, LockFilePath(store)) + ") to change " +
        ShownPath(store, DataFilePath(store, file)) + "...";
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

int CommandContext::Complain(int code, const std::string& message) const {
  if (json) {
    err << JsonText(Json{{"error", message}, {"exit_code", code}}) << "\n";
  } else {
    err << speaker << ": " << message << "\n";
  }
  return code;
}

void CommandContext::Put(const Json& value) const { out << JsonText(value) << "\n"; }

void LogToDoorLog(std::string_view line) {
  const TimeOfDay t = TheClock().Now();
  const CalendarDate d = TheClock().Today();
  AppendLogLine(std::string(kLogFileName), LogFileText(LogStamp(d, t) + std::string(line)));
}

namespace {

// What went wrong in a door directory is the door's log's too: the tool is
// often run by cron, whose mail nobody reads at once.
void LogInDoorDirectory(std::string_view line) {
  if (DirectoryExists(kDataFolder)) LogToDoorLog(std::string(kProgram) + ": " + std::string(line));
}

}  // namespace

int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  // Known before the parse, so that a usage error is JSON too.
  const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
  DataStore store;
  const CommandContext tool{line.args, json, false, out, err, store};
  auto usageError = [&](const std::string& message) {
    tool.Complain(kExitUsage, message);
    if (!json) err << Usage();
    return kExitUsage;
  };
  if (!Parse(args, line, error)) return usageError(error);
  if (line.version) {
    out << kProgram << " " << ProgramVersion() << "\n";
    return kExitDone;
  }
  if (line.help) {
    out << Usage();
    return kExitDone;
  }
  if (line.command.empty()) {
    if (json) return tool.Complain(kExitUsage, "no command given; " + std::string(kProgram) + " help lists them");
    err << Usage();
    return kExitUsage;
  }
  const CommandRow* command = nullptr;
  for (const CommandRow& c : kCommands) {
    if (c.name == line.command) command = &c;
  }
  if (command == nullptr) return usageError("unknown command \"" + line.command + "\"");
  if (!command->takesArguments && !line.args.empty()) {
    return tool.Complain(kExitUsage, std::string(command->name) + " takes no arguments (\"" + line.args[0] + "\")");
  }
  if (line.yes && command->run != ResetCommand) return tool.Complain(kExitUsage, "--yes belongs to reset only");
  if (!line.directory.empty()) {
    if (int failed = ChangeDirectory(line.directory); failed != 0) {
      return tool.Complain(kPathNotFound, line.directory + ": run-time error " + std::to_string(kPathNotFound) +
                                              " (the door's directory cannot be entered; " + kProgram + " init " +
                                              line.directory + " --bbs TYPE --nodes N sets a new one up)");
    }
  }
  if (!command->outsideDoorDirectory && !DirectoryExists(kDataFolder)) {
    return tool.Complain(kPathNotFound, "no data directory in " + CurrentDirectory() + ": not a door directory yet. " +
                                            kProgram +
                                            " init DIR --bbs TYPE --nodes N sets one up (the data files, one " +
                                            "configuration per node, the BBS's menu entry); -C DIR names an existing " +
                                            "door directory. (run-time error " + std::to_string(kPathNotFound) + ")");
  }
  ToolLockWait lockWait(err, json);
  SetLockWaitPolicy(store, &lockWait);
  // The sysop runs the tool: what the data files have to report goes to
  // standard error.
  store.log = [&err](std::string_view text) {
    err << kProgram << ": " << text << "\n";
    LogInDoorDirectory(text);
  };
  int code = kExitDone;
  try {
    code = command->run(CommandContext{line.args, json, line.yes, out, err, store});
  } catch (const ProgramEnd& end) {
    code = end.exitCode;
    if (end.runTimeError) {
      const std::string message = (end.file.empty() ? std::string(kDataFolder) : end.file) + ": run-time error " +
                                  std::to_string(end.exitCode) + " (" + std::string(RunTimeErrorName(end.exitCode)) +
                                  (end.detail.empty() ? std::string() : "; " + end.detail) + ")";
      tool.Complain(code, message);
      LogInDoorDirectory(message);
    }
  } catch (const std::exception& failure) {
    code = kUnexpectedFailure;
    tool.Complain(code, std::string("data: ") + failure.what());
    LogInDoorDirectory(std::string("data: ") + failure.what());
  }
  return code;
}

}  // namespace fm::admin
