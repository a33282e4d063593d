#include "door/startup.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "door/caller_line.h"
#include "door/charset_probe.h"
#include "door/com.h"
#include "door/door.h"
#include "door/dropfiles.h"
#include "door/input.h"
#include "door/multitasker.h"
#include "door/options.h"
#include "door/output.h"
#include "door/platform/files.h"
#include "door/platform/platform.h"
#include "text/counted_string.h"

namespace fm {

namespace {

constexpr char kSquare = '\xFE';
constexpr char kEndOfTextFile = '\x1A';  // Ctrl-Z, the end of a DOS text file
constexpr int kGameWindowBottom = 23;

// DoorExit runs once after DoorStart has armed it.
bool exitArmed = false;

using ReaderFunction = void (*)();
struct BbsType {
  std::string_view name;
  ReaderFunction reader;
};
constexpr BbsType kBbsTypes[] = {
    {"GAP", ReadDoorSys},     {"PCB", ReadPcboardSys},  {"SF", ReadSfdoorsDat},   {"RBBS", ReadDorinfoDef},
    {"WC", ReadCallinfoBbs},  {"TRIBBS", ReadTribbsSys}, {"WWIV", ReadChainTxt},  {"DOOR32", ReadDoor32Sys},
};

Console& Screen() { return ThePlatform().Screen(); }

// Lines for the sysop before the screen is set up: the local console only.
void ConsoleWrite(std::string_view text) {
  for (char c : text) Screen().Write(static_cast<std::uint8_t>(c));
}
void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Parameter 2 as a number: leading blanks skipped, text that is no number
// gives 0. Far too large a number stays out of range.
std::int64_t ReadIrqParameter(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    if (value < 1000000) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Reads a DOS text file's content line by line: CR LF or LF ends a line,
// Ctrl-Z ends the file.
class TextReader {
 public:
  explicit TextReader(std::string_view content) : text_(content.substr(0, content.find(kEndOfTextFile))) {}

  // The next line without its line end; empty at the end of the file.
  std::string_view ReadLine() {
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = std::min(end + 1, text_.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  // A decimal number: blanks, tabs and line ends before it are skipped, an
  // optional sign, digits, ended by a blank, a tab, a line end or the end of
  // the file. At the end of the file it is 0. Empty when the text there is
  // no number or the number does not fit in 32 bits.
  std::optional<std::int32_t> ReadNumber() {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) return 0;
    bool negative = false;
    if (text_[pos_] == '+' || text_[pos_] == '-') negative = text_[pos_++] == '-';
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_++] - '0');
      if (value > std::int64_t{1} << 32) return std::nullopt;
      ++digits;
    }
    if (digits == 0 || (pos_ < text_.size() && !isSpace(text_[pos_]))) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    return static_cast<std::int32_t>(value);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// One line typed on the sysop's keyboard, echoed on the console. Enter ends
// it, backspace edits, control characters are left out.
std::string ReadLocalLine() {
  Platform& platform = ThePlatform();
  std::string line;
  for (;;) {
    while (!platform.KeyPressed()) {
      if (platform.StopRequested()) DoorEndProgram(0);
      platform.WaitForInput(1000);
    }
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
    if (key < 32 || line.size() >= kTextCapacity) continue;
    line.push_back(static_cast<char>(key));
    Screen().Write(key);
  }
}

void LocalLogon() {
  Platform& platform = ThePlatform();
  platform.OpenSysopTerminal();
  // Without a terminal no key could ever answer the prompt.
  if (!platform.HasSysopTerminal()) DoorFatalError(" ERROR: Local logon needs the sysop's terminal!");
  ConsoleWriteLine(std::string(1, kSquare) + " Local Logon");
  do {
    ConsoleWrite(std::string(1, kSquare) + " Please enter your name: ");
    doorInfo.UserName = ReadLocalLine();
  } while (doorInfo.UserName.empty());
  doorInfo.LocalLogonByName = true;
}

void OpenTheCallersLine(bool localLogon) {
  CallerLineSpec spec;
  spec.kind = CallerLineSpec::Kind::None;
  if (!localLogon) spec = CallerLineForDropFileCall(CallerLineFromConfig(doorInfo.ConfigText3));
  std::string error;
  if (!ThePlatform().OpenCallerLine(spec, error))
    DoorFatalError(" ERROR: Unable to open the caller's line: " + error + "!");
}

}  // namespace

std::string DoorUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void DoorFatalError(std::string_view textAfterSquare) {
  DoorReport(std::string("\a\a") + kSquare + std::string(textAfterSquare));
  DoorEndProgram(0);
}

void ReadDoorConfig(const std::vector<std::string>& args) {
  if (args.size() < 2) DoorFatalError(" ERROR: Config file name not specified on command line!");
  const std::string& configName = args[1];

  std::string content;
  bool opened = false;
  const int error = ReadTextFile(ResolveDosPath(configName), content, opened);
  if (!opened) DoorFatalError(" ERROR: Unable to open file '" + configName + "'!");
  if (error != 0) DoorFatalError(" Error in configuration file '" + configName + "'!");

  TextReader reader(content);
  const std::string bbsType = Cut(reader.ReadLine());
  doorInfo.DropFileDir = Cut(reader.ReadLine());
  doorInfo.ConfigText3 = Cut(reader.ReadLine());
  doorInfo.ConfigText4 = Cut(reader.ReadLine());
  const std::optional<std::int32_t> lockedRate = reader.ReadNumber();
  if (!lockedRate) DoorFatalError(" Error in configuration file '" + configName + "'!");
  doorInfo.LockedRate = *lockedRate;

  if (args.size() >= 3 && DoorUpperCase(args[2]) == "/L") {
    LocalLogon();
    return;
  }

  ThePlatform().ExpectCallerLine(CallerLineFromConfig(doorInfo.ConfigText3));
  if (doorInfo.DropFileDir.empty() || doorInfo.DropFileDir.back() != '\\') doorInfo.DropFileDir += '\\';

  const std::string upperType = DoorUpperCase(bbsType);
  ReaderFunction readDropFile = nullptr;
  for (const BbsType& type : kBbsTypes) {
    if (type.name == upperType) {
      readDropFile = type.reader;
      break;
    }
  }
  if (readDropFile == nullptr) DoorFatalError(" Error in configuration--invalid BBS type '" + upperType + "'!");
  readDropFile();

  if (doorInfo.LockedRate != 0)
    ConsoleWriteLine(std::string(1, kSquare) + " Serial port locked at: " + std::to_string(doorInfo.LockedRate));
}

void DoorStart(const std::vector<std::string>& commandLine) {
  Platform& platform = ThePlatform();
  MultitaskerDetect();
  exitArmed = true;
  DoorOptions options;
  std::string optionError;
  const std::vector<std::string> args = TakeDoorOptions(commandLine, options, optionError);
  if (!optionError.empty()) DoorFatalError(optionError);
  // The console model is a colour screen; screen copies need no other
  // segment.
  ReadDoorConfig(args);

  const std::string& name = doorInfo.UserName;
  doorInfo.FirstName = name.substr(0, name.find(' '));

  if (args.size() >= 3) {
    const std::int64_t irq = ReadIrqParameter(args[2]);
    if (irq < 0 || irq > 15) DoorFatalError(" ERROR: Invalid Nonstandard IRQ!");
    doorInfo.NonstandardIrq = static_cast<std::int16_t>(irq);
  }

  OpenTheCallersLine(args.size() >= 3 && DoorUpperCase(args[2]) == "/L");
  ComOpen(doorInfo.ComPortNumber);
  ComSetParams(doorInfo.LockedRate != 0 ? doorInfo.LockedRate : doorInfo.BaudRate, 8, 0, 1);

  SetDoorStartTime(platform.Now().SecondsSinceMidnight());
  // The console model has no retrace to wait for, so there is no snow
  // avoidance to turn off.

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
  if (!exitArmed) return;
  exitArmed = false;
  Platform& platform = ThePlatform();
  try {
    DoorSetColor(7, 0);
    ComClose();
  } catch (const ProgramEnd&) {
    // Nothing more can be done for the line; the screen is still tidied.
  }
  platform.CloseCallerLine();
  Console& screen = Screen();
  screen.attr = 0x07;
  screen.SetWindow(1, 24, kScreenColumns, kScreenRows);
  screen.ClearWindow();
  platform.Flush();
  platform.CloseSysopTerminal();
}

}  // namespace fm
