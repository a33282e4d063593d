#include "door/startup.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/ascii.h"
#include "door/caller_line.h"
#include "door/charset_probe.h"
#include "door/com.h"
#include "base/counted_string.h"
#include "door/door.h"
#include "base/dos_text.h"
#include "door/dropfiles.h"
#include "door/input.h"
#include "door/options.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "door/wait.h"
#include "platform/platform.h"
#include "storage/files.h"

namespace fm {

namespace {

constexpr char kSquare = '\xFE';

Console& Screen() { return Session().platform.Screen(); }

// Lines for the sysop before the screen is set up: the local console only.
void ConsoleWrite(std::string_view text) {
  // The cast keeps bytes from 0x80 up, such as kSquare, in range where char is signed.
  for (char c : text) Screen().Write(static_cast<std::uint8_t>(c));
}
void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

// One line of at most `longest` characters typed on the sysop's keyboard,
// echoed on the console. Enter ends it, backspace edits, control characters
// and keys past the longest are left out.
std::string ReadLocalLine(std::size_t longest) {
  Platform& platform = Session().platform;
  std::string line;
  for (;;) {
    DoorWaitFor sysopKey;
    sysopKey.sysopKey = sysopKey.stop = true;
    if (DoorWait(sysopKey) == DoorWaitEnd::Stopped) DoorEndProgram(0);
    const std::uint8_t key = platform.ReadKey();
    if (key == 0) {
      if (platform.KeyPressed()) platform.ReadKey();  // an extended key: ignored
      continue;
    }
    if (key == 13) {
      ConsoleWrite("\r\n");
      return line;
    }
    if (key == 8 || key == 127) {
      if (!line.empty()) {
        line.pop_back();
        ConsoleWrite("\b \b");
      }
      continue;
    }
    if (key < 32 || line.size() >= longest) continue;
    line.push_back(static_cast<char>(key));
    Screen().Write(key);
  }
}

void LocalLogon() {
  DoorInfo& info = Session().info;
  Platform& platform = Session().platform;
  platform.OpenSysopTerminal();
  // Without a terminal no key could ever answer the prompt.
  if (!platform.HasSysopTerminal()) DoorFatalError(" ERROR: Local logon needs the sysop's terminal!");
  ConsoleWriteLine(std::string(1, kSquare) + " Local Logon");
  do {
    ConsoleWrite(std::string(1, kSquare) + " Please enter your name: ");
    info.UserName = ReadLocalLine(kLocalLogonNameLength);
  } while (!NamesSomeone(info.UserName));
  info.LocalLogonByName = true;
}

// A local logon still goes through OpenCallerLine, but with the kind None; a remote call takes its
// line from the third line of the configuration file.
void OpenTheCallersLine(bool localLogon) {
  CallerLineSpec spec;
  spec.kind = CallerLineSpec::Kind::None;
  if (!localLogon) spec = CallerLineForDropFileCall(CallerLineFromConfig(Session().info.ConfigText3));
  std::string error;
  if (!Session().platform.OpenCallerLine(spec, error))
    DoorFatalError(" ERROR: Unable to open the caller's line: " + error + "!");
}

// Line 1 as an editor may leave it: a UTF-8 byte-order mark in front,
// blanks or tabs around the type.
std::string BbsTypeOfLine(std::string_view line) {
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return std::string(line);
}

// A type shown in a message: a line that is no type may be anything, of
// any length.
constexpr std::size_t kLongestTypeShown = 40;
std::string TypeShown(const std::string& type) {
  return type.size() <= kLongestTypeShown ? type : type.substr(0, kLongestTypeShown) + "...";
}

// Line 4 is free text to the door but for words of the form KEY=VALUE that
// the sysop (or init) puts there: node=N, the node for a drop file that
// names none (CHAIN.TXT, DORINFO1.DEF), and names=real|alias, which of the
// drop file's names a caller plays by. Other words stay free text.
struct LineFourWords {
  std::optional<std::int16_t> node;
  bool alias = false;
};

bool ReadLineFour(std::string_view line, LineFourWords& words, std::string& why) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    const std::string word(line.substr(at, end - at));
    const std::string upper = AsciiUpper(word);
    at = end;
    if (upper.starts_with("NODE=")) {
      const std::string digits = word.substr(5);
      const std::int32_t node = WholeTextNumber(digits);
      if (digits.empty() || digits.size() > 5 || node < 1 || std::to_string(node) != digits) {
        why = "node= takes a node number from 1, not '" + digits + "'";
        return false;
      }
      words.node = static_cast<std::int16_t>(std::min<std::int32_t>(node, 32767));
    } else if (upper.starts_with("NAMES=")) {
      const std::string which = upper.substr(6);
      if (which != "REAL" && which != "ALIAS") {
        why = "names= takes real or alias, not '" + word.substr(6) + "'";
        return false;
      }
      words.alias = which == "ALIAS";
    }
  }
  return true;
}

}  // namespace

std::string DoorUpperCase(std::string_view text) { return AsciiUpper(text); }

void DoorFatalError(std::string_view textAfterSquare) {
  DoorReport(std::string("\a\a") + kSquare + std::string(textAfterSquare));
  DoorEndProgram(0);
}

void ReadDoorConfig(const std::vector<std::string>& args) {
  DoorInfo& info = Session().info;
  if (args.size() < 2) DoorFatalError(" ERROR: Config file name not specified on command line!");
  const std::string& configName = args[1];

  std::string content;
  bool opened = false;
  const int error = ReadTextFile(ResolveDosPath(configName, {}, &Session().dosNames), content, opened);
  if (!opened) DoorFatalError(" ERROR: Unable to open file '" + configName + "'!");
  if (error != 0) DoorFatalError(" Error in configuration file '" + configName + "'!");

  DosTextReader reader(content);
  const std::string bbsType = BbsTypeOfLine(reader.Line());
  info.DropFileDir = reader.Line();
  info.ConfigText3 = reader.Line();
  info.ConfigText4 = reader.Line();
  // Only the number of line 5 can fail.
  const std::int32_t lockedRate = reader.Number();
  if (reader.failed()) {
    DoorFatalError(" Error in configuration file '" + configName +
                   "', line 5: the locked port rate is no number (0 when the port is not locked)!");
  }
  info.LockedRate = lockedRate;
  LineFourWords words;
  if (std::string why; !ReadLineFour(info.ConfigText4, words, why)) {
    DoorFatalError(" Error in configuration file '" + configName + "', line 4: " + why + "!");
  }

  if (args.size() >= 3 && DoorUpperCase(args[2]) == "/L") {
    if (words.node) info.Node = *words.node;
    LocalLogon();
    return;
  }

  Session().platform.ExpectCallerLine(CallerLineFromConfig(info.ConfigText3));
  if (info.DropFileDir.empty() || info.DropFileDir.back() != '\\') info.DropFileDir += '\\';

  const std::string upperType = DoorUpperCase(bbsType);
  if (!ReadDropFileOf(upperType))
    DoorFatalError(" Error in configuration--invalid BBS type '" + TypeShown(upperType) + "'!");
  if (words.alias && NamesSomeone(info.Alias)) info.UserName = info.Alias;
  if (!info.NodeKnown && words.node) {
    info.Node = *words.node;
    info.NodeKnown = true;
  }

  if (info.LockedRate != 0)
    ConsoleWriteLine(std::string(1, kSquare) + " Serial port locked at: " + std::to_string(info.LockedRate));
}

void DoorStart(const std::vector<std::string>& commandLine) {
  DoorInfo& info = Session().info;
  Platform& platform = Session().platform;
  Session().exitArmed = true;
  if (commandLine.size() >= 2) info.ConfigFileName = commandLine[1];
  DoorOptions options;
  std::string optionError;
  const std::vector<std::string> args = TakeDoorOptions(commandLine, options, optionError);
  if (!optionError.empty()) DoorFatalError(optionError);
  if (!options.directory.empty() && ChangeDirectory(options.directory) != 0)
    DoorFatalError(" ERROR: Unable to enter the door's directory '" + options.directory + "'!");
  ReadDoorConfig(args);

  const std::string& name = info.UserName;
  info.FirstName = name.substr(0, name.find(' '));

  if (args.size() >= 3) {
    const std::int64_t irq = ParameterNumber(args[2]);
    if (irq < 0 || irq > 15) DoorFatalError(" ERROR: Invalid Nonstandard IRQ!");
    info.NonstandardIrq = static_cast<std::int16_t>(irq);
  }

  OpenTheCallersLine(args.size() >= 3 && DoorUpperCase(args[2]) == "/L");
  ComOpen(info.ComPortNumber);
  ComSetParams(info.LockedRate != 0 ? info.LockedRate : info.BaudRate, 8, 0, 1);

  NoteDoorStart();

  platform.OpenSysopTerminal();
  Console& screen = Screen();
  screen.attr = 0x07;
  screen.SetWindow(1, 1, kScreenColumns, kScreenRows);
  screen.ClearWindow();
  screen.SetWindow(1, 1, kScreenColumns, kGameWindowBottom);
  DoorStatusBar(true);
  DoorSettleCharset(options.charset);
}

void DoorExit() {
  // DoorExit runs once after DoorStart has armed it.
  if (!Session().exitArmed) return;
  // Disarmed before the work starts, so a second call made while this one is still running returns
  // at once.
  Session().exitArmed = false;
  Platform& platform = Session().platform;
  try {
    // The call is over: a caller who holds output gets nothing more, and
    // the exit does not wait for the hold to end.
    if (ComOutputHeld()) ComDropOutput();
    DoorSetColor(kLightGrey, kBlack);
    SettleCallerOutput();
    ComClose();
  } catch (const ProgramEnd&) {
    // Nothing more can be done for the line; the screen is still tidied.
  }
  // Outside the try block, so the line is closed and the screen tidied even when ProgramEnd cut
  // the steps above short.
  platform.CloseCallerLine();
  Console& screen = Screen();
  screen.attr = 0x07;
  // Only the rows from 24 down, where the status bar was, are cleared; the game's last screen
  // stays above them.
  screen.SetWindow(1, 24, kScreenColumns, kScreenRows);
  screen.ClearWindow();
  platform.Flush();
  platform.CloseSysopTerminal();
}

}  // namespace fm
