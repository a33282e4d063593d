#include "admin/init_command.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "admin/admin.h"
#include "admin/record_text.h"
#include "admin/commands.h"
#include "base/ascii.h"
#include "base/run_time_error.h"
#include "datafiles/datafiles.h"
#include "datafiles/records.h"
#include "datafiles/rules.h"
#include "storage/atomic_file.h"
#include "storage/file_checks.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/record_file.h"

namespace fm::admin {
namespace {

constexpr int kMostNodes = 255;

// Where the package keeps door directories, one for each board: the
// default of init's DIR is kDoorDirectoryHome/TYPE.
constexpr std::string_view kDoorDirectoryHome = "/var/lib/flintmarlin";

// A native program's line as Linux runs it, and as Windows does.
constexpr std::string_view kNativeOnStdio = "as a native program on standard\ninput and output with";
constexpr std::string_view kNativeOnWindows = "as a native Windows program with";

// Each BBS's drop-file directory is that of its default installation;
// the menu entries use the BBS's own placeholder for the node number.
constexpr BbsSetup kBbsSetups[] = {
    {"enigma", "ENiGMA\xC2\xBD", DropFileType::Door32, "/opt/enigma-bbs/drop/node{node}", "enigma-node", 100, "flintmarlin-enigma",
     "ENiGMA\xC2\xBD: in your board's menu file for the doors\n"
     "(config/menus/<board>-doors.hjson), under menus:\n"
     "\n"
     "    doorFlintMarlin: {\n"
     "        desc: Playing FlintMARLIN\n"
     "        module: abracadabra\n"
     "        config: {\n"
     "            name: FlintMARLIN\n"
     "            dropFileType: DOOR32\n"
     "            cmd: @SCRIPT@\n"
     "            args: [ \"{node}\" ]\n"
     "            cwd: @DIR@\n"
     "            nodeMax: 0\n"
     "            io: stdio\n"
     "            encoding: utf8\n"
     "        }\n"
     "    }\n"
     "\n"
     "and a key for it in the submit list of doorsMainMenu (and in the menu's art,\n"
     "DOORMNU.ANS):\n"
     "\n"
     "    {\n"
     "        value: { command: \"FM\" }\n"
     "        action: @menu:doorFlintMarlin\n"
     "    }\n"
     "\n"
     "({node} is ENiGMA\xC2\xBD's node number; the script tells a caller on a node\n"
     "init made no configuration for that the game is not set up there;\n"
     "docs/bbs/enigma.md says when encoding: cp437 suits your callers better.)\n",
     0, {}, {{}, "C:\\enigma-bbs\\drop\\node{node}\\", {}}},
    {"synchronet", "Synchronet", DropFileType::Door32, "/sbbs/node{node}", "sbbs-node", 90, "",
     "Synchronet: in SCFG, External Programs > Online Programs (Doors), a section of\n"
     "your choice, add a program:\n"
     "\n"
     "    Name                        FlintMARLIN\n"
     "    Internal Code               FLINTMRL\n"
     "    Start-up Directory          @DIR@\n"
     "    Command Line                @DOOR@ @CONFIG@%#.cfg\n"
     "    Multiple Concurrent Users   Yes\n"
     "    Native Executable           Yes\n"
     "    I/O Method                  Standard (then No to \"Program Uses WWIV Color\n"
     "                                Codes\" and to \"Echo Keyboard Input\")\n"
     "    BBS Drop File Type          Mystic DOOR32.SYS\n"
     "    Place Drop File In          Node Directory\n"
     "\n"
     "(%# is Synchronet's node number.)\n",
     0, {}, {{}, "C:\\sbbs\\node{node}\\",
     {{{"Standard (then No to \"Program Uses WWIV Color\n"
        "                                Codes\" and to \"Echo Keyboard Input\")", "Socket"},
       {"node number.)", "node number; the door takes the caller's socket from\nDOOR32.SYS.)"}}}}},
    {"mystic", "Mystic", DropFileType::Door32, "/mystic/temp{node}", "mystic-node", 255, "",
     "Mystic: add a menu command to a menu:\n"
     "\n"
     "    Command   D3 (a door with DOOR32.SYS)\n"
     "    Data      @DOOR@ @CONFIG@%3.cfg --dir=@DIR@\n"
     "\n"
     "(%3 is Mystic's node number; Mystic starts a door in its own directory,\n"
     "so --dir gives the door its own.)\n",
     0, {}, {{}, "C:\\mystic\\temp{node}\\", {}}},
    {"wwiv", "WWIV", DropFileType::Wwiv, "/opt/wwiv/e/{node}/temp", "wwiv-node", 255, "",
     "WWIV: in the chain editor (//CE at the main menu, then the system password,\n"
     "or * at the list of chains), add a chain:\n"
     "\n"
     "    A) Description   FlintMARLIN\n"
     "    B) Filename      @DOOR@ @NODECONFIG@%N.cfg --dir=@DIR@\n"
     "    D) ANSI          Required\n"
     "    E) Exec Mode     STDIO\n"
     "    F) Launch From   BBS Root Directory\n"
     "    H) Multi user    Yes\n"
     "\n"
     "(%N is WWIV's node, the instance number; WWIV starts a chain in its own\n"
     "directory, so --dir gives the door its own. The door reads CHAIN.TXT. A\n"
     "caller on a second node is asked whether to join in: Y plays.)\n",
     79, "@DOOR@ @NODECONFIG@%N.cfg --dir=@DIR@",
     {DropFileType::Door32, "C:\\wwiv\\e\\{node}\\temp\\",
      {{{"Exec Mode     STDIO", "Exec Mode     DOOR32 (Socket)"},
        {"The door reads CHAIN.TXT.", "The door reads DOOR32.SYS,\nthe caller's socket in it."}}}}},
    {"talisman", "Talisman", DropFileType::Door32, "/opt/talisman/temp/{node}", "talisman-node", 0, "flintmarlin-talisman",
     "Talisman: in a menu file (menus/doors.toml, say), add a menu item:\n"
     "\n"
     "    [[menuitem]]\n"
     "    command = \"RUNDOOR\"\n"
     "    hotkey = \"F\"\n"
     "    data = \"@SCRIPT@\"\n"
     "\n"
     "(Talisman starts the script with the node number and the socket handle;\n"
     "the script runs the door for that node in @DIR@.)\n",
     0, {}, {{}, "C:\\talisman\\temp\\{node}\\",
     {{{"menus/doors.toml", "menus\\doors.toml"},
       {"data = \"@SCRIPT@\"", "data = '@SCRIPT@'"},
       {"the script runs the door for that node in @DIR@.)",
        "the batch file runs the door for that node in @DIR@, and the door takes\nthe socket from DOOR32.SYS.)"}}}}},
    {"door32", "a BBS that writes DOOR32.SYS", DropFileType::Door32, "", "node", 0, "flintmarlin-node",
     "Any BBS that writes DOOR32.SYS: run the door as a native program on standard\n"
     "input and output with the command line\n"
     "\n"
     "    @SCRIPT@ N\n"
     "\n"
     "with the node number in place of N, once the BBS has written that node's\n"
     "DOOR32.SYS (or @DOOR@ @CONFIG@N.cfg --dir=@DIR@).\n",
     0, {}, {{}, "",
     {{{kNativeOnStdio, kNativeOnWindows},
       {"--dir=@DIR@).", "--dir=@DIR@); the door takes the caller's\nsocket or serial port from DOOR32.SYS."}}}}},
    {"doorsys", "a BBS that writes DOOR.SYS", DropFileType::Gap, "", "node", 0, "flintmarlin-node",
     "Any BBS that writes DOOR.SYS: run the door as a native program on standard\n"
     "input and output with the command line\n"
     "\n"
     "    @SCRIPT@ N\n"
     "\n"
     "with the node number in place of N, once the BBS has written that node's\n"
     "DOOR.SYS (or @DOOR@ @CONFIG@N.cfg --dir=@DIR@).\n",
     0, {}, {{}, "",
     {{{kNativeOnStdio, kNativeOnWindows},
       {"--dir=@DIR@).", "--dir=@DIR@). DOOR.SYS hands no line over:\nline 3 of each node's configuration names it "
                         "(STDIO as written; COM1 for a\nmodem on COM1 that the BBS lets go of)."}}}}},
};

std::istream* questionInput = nullptr;
std::string doorBesideTool;
HostSystem initHost = kHostSystem;

struct InitLine {
  HostSystem host = kHostSystem;
  std::string directory;
  const BbsSetup* bbs = nullptr;
  int nodes = 0;
  std::optional<std::int32_t> sysopLevel;
  std::string dropDirectory;
  std::string door;
  bool aliases = false;  // --names alias: callers play by the drop file's alias
};

bool OnWindows(const InitLine& line) { return line.host == HostSystem::Windows; }

// The BBS's settings as they are on the line's machine.
DropFileType DropFileTypeOf(const InitLine& line) {
  return OnWindows(line) && line.bbs->windows.dropFileType ? *line.bbs->windows.dropFileType : line.bbs->dropFileType;
}
std::string_view UsualDropDirectory(const InitLine& line) {
  return OnWindows(line) ? line.bbs->windows.dropDirectory : line.bbs->dropDirectory;
}

// A name within a folder, written as the machine writes paths.
std::string Joined(const InitLine& line, const std::string& folder, std::string_view name) {
  const char separator = OnWindows(line) ? '\\' : '/';
  const bool ends = !folder.empty() && (folder.back() == separator || folder.back() == '/');
  return folder + (ends ? "" : std::string(1, separator)) + std::string(name);
}

// A text file as the machine's editors write it: CR LF on Windows.
std::string HostText(const InitLine& line, const std::string& text) {
  if (!OnWindows(line)) return text;
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// The start script's name: a batch file on Windows.
std::string StartScriptName(const InitLine& line) {
  return std::string(line.bbs->startScript) + (OnWindows(line) ? ".bat" : "");
}

// The folder the tool is in: where a Windows sysop unpacked the door.
std::string ToolFolder() {
  const std::size_t slash = doorBesideTool.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : doorBesideTool.substr(0, slash + 1);
}

bool WholeNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value >= low && value <= high;
}

// Paths go into configuration lines and a shell script in single quotes.
bool PlainPath(const std::string& path) {
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\'') return false;
  }
  return true;
}

std::string BbsNames() {
  std::string names;
  for (const BbsSetup& b : kBbsSetups) names += (names.empty() ? "" : ", ") + std::string(b.name);
  return names;
}

constexpr const char* kInitUsage =
    "init [DIR] --bbs TYPE --nodes N [--sysop-level L] [--drop-dir PATTERN] [--door PATH] [--names real|alias]";

bool ParseInit(const std::vector<std::string>& args, InitLine& line, std::string& error) {
  std::string bbs, nodes, level;
  bool haveLevel = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> value;
    if (option.starts_with("--")) {
      if (const std::size_t equals = option.find('='); equals != std::string::npos) {
        value = option.substr(equals + 1);
        option.resize(equals);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (!value) {
        error = option + " needs a value";
        return false;
      }
    }
    if (option == "--bbs") {
      bbs = *value;
    } else if (option == "--nodes") {
      nodes = *value;
    } else if (option == "--sysop-level") {
      level = *value;
      haveLevel = true;
    } else if (option == "--drop-dir") {
      line.dropDirectory = *value;
    } else if (option == "--door") {
      line.door = *value;
    } else if (option == "--names") {
      if (*value != "real" && *value != "alias") {
        error = "--names is real (the drop file's real name, as before) or alias, not \"" + *value + "\"";
        return false;
      }
      line.aliases = *value == "alias";
    } else if (option.starts_with("--")) {
      error = "unknown option " + option + " for init";
      return false;
    } else if (line.directory.empty()) {
      line.directory = option;
    } else {
      error = "init makes one door directory, not also \"" + option + "\"";
      return false;
    }
  }
  if (bbs.empty() || nodes.empty()) {
    error = std::string("init needs the BBS and the number of nodes: ") + kInitUsage;
    return false;
  }
  for (const BbsSetup& b : kBbsSetups) {
    if (b.name == AsciiLower(bbs)) line.bbs = &b;
  }
  if (line.bbs == nullptr) {
    error = "unknown BBS \"" + bbs + "\"; --bbs is one of " + BbsNames();
    return false;
  }
  if (line.directory.empty()) {
    line.directory = OnWindows(line) ? ToolFolder() : std::string(kDoorDirectoryHome) + "/" + std::string(line.bbs->name);
  }
  std::int64_t n = 0;
  if (!WholeNumber(nodes, 1, kMostNodes, n)) {
    error = "--nodes must be a whole number from 1 to " + std::to_string(kMostNodes) + ", not \"" + nodes + "\"";
    return false;
  }
  line.nodes = static_cast<int>(n);
  if (haveLevel) {
    std::int64_t l = 0;
    if (!WholeNumber(level, kSysopLevels.low, kSysopLevels.high, l)) {
      error = "--sysop-level must be a whole number from 0 to 32000, not \"" + level + "\"";
      return false;
    }
    line.sysopLevel = static_cast<std::int32_t>(l);
  }
  if (line.dropDirectory.empty()) line.dropDirectory = UsualDropDirectory(line);
  if (line.dropDirectory.empty()) {
    error = std::string("--bbs ") + std::string(line.bbs->name) +
            " needs --drop-dir PATTERN: the directory the BBS writes each node's drop file into, with {node} for "
            "the node number";
    return false;
  }
  for (const std::string* path : {&line.directory, &line.dropDirectory, &line.door}) {
    if (!PlainPath(*path)) {
      error = "\"" + *path + "\": a path with a quote or a control character cannot go into the configuration";
      return false;
    }
  }
  return true;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string MenuEntryForm(const InitLine& line) {
  std::string form(line.bbs->menuEntry);
  if (!OnWindows(line)) return form;
  for (const BbsSetup::Edit& edit : line.bbs->windows.menuEdits) {
    if (!edit.from.empty()) form = ReplaceAll(form, edit.from, edit.to);
  }
  return form;
}

std::string DropDirectoryOf(const InitLine& line, int node) {
  return ReplaceAll(line.dropDirectory, "{node}", std::to_string(node));
}

std::string NodeConfigName(const InitLine& line, int node) {
  return std::string(line.bbs->configPrefix) + std::to_string(node) + ".cfg";
}

// Line 4 names the node (for a drop file that names none) and the names
// callers play by.
std::string NodeConfig(const InitLine& line, int node) {
  return std::string(NameOf(DropFileTypeOf(line))) + "\n" + DropDirectoryOf(line, node) + "\nSTDIO\nFlintMARLIN node=" +
         std::to_string(node) + " names=" + (line.aliases ? "alias" : "real") + "\n0\n";
}

// The script a BBS runs with the node number first (and words of its own
// after it, which the door must not see as its IRQ).
std::string PosixStartScript(const InitLine& line, const std::string& directory) {
  const std::string name(line.bbs->startScript);
  return "#!/bin/sh\n"
         "# " + name + " NODE: FlintMARLIN for that node, in its door directory.\n"
         "# Written by flintmarlin-admin init, which writes it again.\n"
         "case \"$1\" in\n"
         "  ''|*[!0-9]*) echo \"usage: $0 NODE\" >&2; exit 2 ;;\n"
         "esac\n"
         "# A node the BBS has and init was not told of: the caller is told,\n"
         "# rather than sent back to the menu without a word.\n"
         "if [ ! -e '" + directory + "/" + std::string(line.bbs->configPrefix) + "'\"$1\"'.cfg' ]; then\n"
         "  printf '\\r\\nFlintMARLIN is not set up for node %s: please tell the sysop.\\r\\n' \"$1\"\n"
         "  echo \"$0: node $1 has no configuration; flintmarlin-admin init with --nodes $1 or more makes it\" >&2\n"
         "  sleep 3\n"
         "  exit 1\n"
         "fi\n"
         "exec '" + line.door + "' '" + directory + "/" + std::string(line.bbs->configPrefix) + "'\"$1\"'.cfg' --dir='" +
         directory + "'\n";
}

// A path in a batch file, where % begins a variable.
std::string BatchPath(const std::string& path) { return ReplaceAll(path, "%", "%%"); }

// The same on Windows. A node without a configuration is said on the
// console: the caller's line is the handle in DOOR32.SYS, which only the
// door opens.
std::string BatchStartScript(const InitLine& line, const std::string& directory) {
  const std::string name = StartScriptName(line);
  const std::string config = BatchPath(Joined(line, directory, line.bbs->configPrefix)) + "%node%.cfg";
  return "@echo off\n"
         "rem " + name + " NODE: FlintMARLIN for that node, in its door folder.\n"
         "rem Written by flintmarlin-admin init, which writes it again.\n"
         "setlocal\n"
         "set \"node=%~1\"\n"
         "if \"%node%\"==\"\" goto usage\n"
         "for /f \"delims=0123456789\" %%c in (\"%node%\") do goto usage\n"
         "if not exist \"" + config + "\" (\n"
         "  echo %~nx0: node %node% has no configuration; flintmarlin-admin init with --nodes %node% or more makes it 1>&2\n"
         "  exit /b 1\n"
         ")\n"
         "\"" + BatchPath(line.door) + "\" \"" + config + "\" \"--dir=" + BatchPath(directory) + "\"\n"
         "exit /b %errorlevel%\n"
         ":usage\n"
         "echo usage: %~nx0 NODE 1>&2\n"
         "exit /b 2\n";
}

std::string StartScript(const InitLine& line, const std::string& directory) {
  return OnWindows(line) ? BatchStartScript(line, directory) : PosixStartScript(line, directory);
}

// The menu entry's placeholders filled in.
std::string Filled(std::string_view form, const InitLine& line, const std::string& directory) {
  std::string text(form);
  text = ReplaceAll(text, "@SCRIPT@", Joined(line, directory, StartScriptName(line)));
  text = ReplaceAll(text, "@NODECONFIG@", std::string(line.bbs->configPrefix));
  text = ReplaceAll(text, "@CONFIG@", Joined(line, directory, line.bbs->configPrefix));
  text = ReplaceAll(text, "@DOOR@", line.door);
  text = ReplaceAll(text, "@DIR@", directory);
  return text;
}

std::string MenuEntry(const InitLine& line, const std::string& directory) {
  std::string text = Filled(MenuEntryForm(line), line, directory);
  text += "\nEach node's configuration, " + Joined(line, directory, NodeConfigName(line, 1));
  if (line.nodes > 1) text += " to " + NodeConfigName(line, line.nodes);
  text += ", names " + std::string(NameOf(DropFileTypeOf(line))) + " and the drop-file directory " +
          ReplaceAll(line.dropDirectory, "{node}", "N") + " (N the node number); " +
          (OnWindows(line) ? "line 3 (STDIO) names the caller's line where the drop file hands none over.\n"
                           : "the caller is on standard I/O.\n");
  return text;
}

// The sysop's level: asked on a terminal, else the BBS's usual one.
std::int32_t AskSysopLevel(const BbsSetup& bbs, std::ostream& terminal) {
  const std::int32_t usual = bbs.sysopLevel;
  if (questionInput == nullptr) return usual;
  for (;;) {
    terminal << "Security level of your sysop account on " << bbs.title << " (0 to 32000";
    if (usual > 0) terminal << ", Enter for " << usual;
    terminal << "): ";
    terminal.flush();
    std::string answer;
    if (!std::getline(*questionInput, answer)) {
      terminal << "\n";
      return usual;
    }
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    if (answer.empty() && usual > 0) return usual;
    std::int64_t level = 0;
    if (WholeNumber(answer, kSysopLevels.low, kSysopLevels.high, level)) return static_cast<std::int32_t>(level);
    terminal << "A whole number from 0 to 32000, please.\n";
  }
}

// A path as a shell command line takes it (cmd.exe's on Windows): quoted
// when it holds more than the plain characters of a path (the path has no
// quote, see PlainPath).
std::string ShellWord(const InitLine& line, const std::string& path) {
  const bool plain = std::all_of(path.begin(), path.end(), [&line](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '-' || c == '_' || c == ':' || (OnWindows(line) ? c == '\\' : c == '+' || c == ',' || c == '@' || c == '%');
  });
  if (plain) return path;
  return OnWindows(line) ? "\"" + path + "\"" : "'" + path + "'";
}

// What a set-up the sysop asked for would do wrong, said before it is used.
std::vector<std::string> InitWarnings(const InitLine& line, const std::string& directory) {
  std::vector<std::string> warnings;
  const std::string command = Filled(line.bbs->command, line, directory);
  if (line.bbs->longestCommand != 0 && command.size() > line.bbs->longestCommand) {
    warnings.push_back("the command line for " + std::string(line.bbs->title) + " is " +
                       std::to_string(command.size()) + " characters and " + std::string(line.bbs->title) +
                       " keeps " + std::to_string(line.bbs->longestCommand) +
                       ": it would be cut. Give the door directory a shorter path (" +
                       (OnWindows(line) ? "a junction to it, mklink /J, will do" : "a symbolic link to it will do") +
                       ") and run init with that path.");
  }
  if (line.nodes > 1 && line.dropDirectory.find("{node}") == std::string::npos) {
    warnings.push_back("--drop-dir " + line.dropDirectory + " has no {node}: all " + std::to_string(line.nodes) +
                       " nodes would read the drop file in that one directory, each node the caller of the last " +
                       "node to start. Give each node's directory with {node} unless the BBS runs one node.");
  }
  return warnings;
}

void Write(const std::string& path, const std::string& text, bool script) {
  const int error = script ? WriteScriptAtomically(path, text) : WriteFileAtomically(path, text);
  if (error != 0) FileRunTimeError(error, path, false);
}

}  // namespace

std::span<const BbsSetup> BbsSetups() { return kBbsSetups; }

void SetQuestionInput(std::istream* in) { questionInput = in; }

void SetDoorBesideTool(std::string path) { doorBesideTool = std::move(path); }

void SetInitHost(HostSystem host) { initHost = host; }

int InitCommand(const CommandContext& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  InitLine line;
  line.host = initHost;
  std::string error;
  if (!ParseInit(io.args, line, error)) return io.Refuse(error + kNothingChanged);
  if (line.door.empty()) {
    line.door = !doorBesideTool.empty() ? doorBesideTool : OnWindows(line) ? "flintmarlin.exe" : "flintmarlin";
  }

  if (const int failed = MakeDirectories(line.directory); failed != 0) FileRunTimeError(failed, line.directory, false);
  if (const int failed = ChangeDirectory(line.directory); failed != 0) {
    FileRunTimeError(failed, line.directory, false);
  }
  const std::string directory = CurrentDirectory();

  const bool dataMade = !DirectoryExists(kDataFolder);
  if (dataMade) {
    if (const int failed = MakeDirectory(std::string(kDataFolder)); failed != 0)
      FileRunTimeError(failed, Joined(line, directory, kDataFolder), false);
  }
  const bool settingsMade = !FileExists(DataFileName(DataFile::Settings));
  // The files a first call makes; the player file waits for the first
  // player (an empty one is no player file).
  GameSettings settings = NamingFile(Name(io.store, DataFile::Settings), [&] { return LoadGameSettings(io.store); });
  NamingFile(Name(io.store, DataFile::HighScores), [&] { LoadHighScores(io.store); });
  NamingFile(Name(io.store, DataFile::HallOfFame), [&] { LoadHallOfFame(io.store); });

  std::optional<std::int32_t> level = line.sysopLevel;
  // The question goes where errors go: standard output may be JSON.
  if (!level && (settingsMade || settings.SysopLevel <= 0)) level = AskSysopLevel(*line.bbs, err);
  if (level && *level != settings.SysopLevel) {
    const std::int32_t wanted = *level;
    settings = NamingFile(Name(io.store, DataFile::Settings), [&] {
      return UpdateGameSettings(io.store, settings, [wanted](GameSettings& s) { s.SysopLevel = wanted; });
    });
  }

  std::vector<std::string> written, kept;
  for (int node = 1; node <= line.nodes; ++node) {
    const std::string name = NodeConfigName(line, node);
    if (FileExistsOnDisk(name)) {
      kept.push_back(name);
    } else {
      Write(name, HostText(line, NodeConfig(line, node)), false);
      written.push_back(name);
    }
  }
  const bool hasScript = !line.bbs->startScript.empty();
  const std::string script = Joined(line, directory, StartScriptName(line));
  if (hasScript) Write(StartScriptName(line), HostText(line, StartScript(line, directory)), true);
  const std::string entry = MenuEntry(line, directory);
  Write(std::string(kMenuEntryFileName), HostText(line, entry), false);

  const std::vector<std::string> warnings = InitWarnings(line, directory);
  for (const std::string& warning : warnings) {
    if (!io.json) err << kProgram << ": warning: " << warning << "\n";
  }
  if (io.json) {
    Json answer{{"directory", directory},
                {"bbs", line.bbs->name},
                {"nodes", line.nodes},
                {"data_made", dataMade},
                {"sysop_level", settings.SysopLevel},
                {"configs_written", written},
                {"configs_kept", kept},
                {"script", hasScript ? Json(script) : Json(nullptr)},
                {"menu_entry", entry},
                {"warnings", warnings}};
    io.Put(answer);
    return kExitDone;
  }
  out << "Door directory " << directory << " for " << line.bbs->title << ", " << line.nodes
      << (line.nodes == 1 ? " node:\n" : " nodes:\n");
  out << "  data/: " << (dataMade ? "made, with new settings, high scores and hall of fame" : "kept as it was")
      << (FileExists(DataFileName(DataFile::Players)) ? "" : " (the first call adds the player file)") << "\n";
  out << "  sysop level: " << settings.SysopLevel
      << (settings.SysopLevel <= 0 ? " (not set: set it with flintmarlin-admin -C " + ShellWord(line, directory) +
                                         " set sysop-level N)"
                                   : std::string())
      << "\n";
  if (!written.empty()) {
    out << "  written: " << written.front() << (written.size() > 1 ? " to " + written.back() : "") << "\n";
  }
  if (!kept.empty()) out << "  kept as they were: " << kept.size() << " node configurations already there\n";
  if (hasScript) out << "  start script: " << script << "\n";
  out << "\nThe menu entry to add (kept in " << Joined(line, directory, kMenuEntryFileName) << "):\n\n" << entry;
  out << "\nThe door directory must be writable by the user the BBS runs doors as.\n";
  return kExitDone;
}

}  // namespace fm::admin
