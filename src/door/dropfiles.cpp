#include "door/dropfiles.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/counted_string.h"
#include "base/drop_file_types.h"
#include "base/run_time_error.h"
#include "base/cp437.h"
#include "door/door.h"
#include "door/session.h"
#include "base/dos_text.h"
#include "door/dropfile_parse.h"
#include "platform/posix/dropfile_access.h"
#include "storage/files.h"
#include "platform/posix/lines.h"
#include "storage/record_file.h"
#include "door/startup.h"

namespace fm {

namespace {

std::int16_t Low16(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// A time left too long for 16 bits is the longest one, not a negative one
// that would end the call at once.
std::int16_t Minutes(std::int64_t value) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767)); }

std::string FixedText(std::span<const std::uint8_t> bytes) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  TrimBlanks(text);
  return text;
}

std::int16_t Int16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

// ---- reading the files ----

struct DropFileNames {
  std::string_view tested;
  std::string_view opened;
  std::string_view inMessages;
};

// The directory as configured, joined to the file name with "/": the
// backslash start-up adds for DOS-style joining is no part of a Linux path.
std::string MessageDir() {
  std::string dir = Session().info.DropFileDir;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

[[noreturn]] void ReportMissing(std::string_view name) {
  DoorFatalError(" ERROR: " + MessageDir() + std::string(name) + " not found!");
}
// There, but not for the door to read: said as it is, not as missing.
[[noreturn]] void ReportUnusable(std::string_view name, int error) {
  DoorFatalError(" ERROR: " + MessageDir() + std::string(name) + ": " + FileErrorText(error) + "!");
}
// The drop file (a DOS name) must be there and readable.
void TestDropFile(std::string_view dosName, std::string_view inMessages) {
  const int error = DropFileAccess(ResolveDosPath(Session().info.DropFileDir + std::string(dosName), {}, &Session().dosNames));
  if (error == ENOENT || error == ENOTDIR) ReportMissing(inMessages);
  if (error != 0) ReportUnusable(inMessages, error);
}
[[noreturn]] void ReportOpening(std::string_view name) {
  DoorFatalError(" ERROR opening file:  " + MessageDir() + std::string(name) + "!");
}
[[noreturn]] void ReportReading(std::string_view name) {
  if (name == "DOOR.SYS") DoorFatalError(" ERROR: Could not read from file: " + MessageDir() + "DOOR.SYS");
  if (name == "DORINFO1.DEF") DoorFatalError(" ERROR reading from file: " + MessageDir() + "DORINFO1.DEF");
  DoorFatalError(" ERROR reading from file: " + MessageDir() + std::string(name) + "!");
}

std::string DropFilePath(std::string_view name) {
  return ResolveDosPath(Session().info.DropFileDir + std::string(name), {}, &Session().dosNames);
}

// A text drop file: tested, opened and read, each failure reported in the
// format's words; `parse` fills DoorInfo.
template <typename Parse>
void ReadTextDropFile(const DropFileNames& names, Parse parse) {
  TestDropFile(names.tested, names.inMessages);
  std::string content;
  bool opened = false;
  int error = ReadTextFile(DropFilePath(names.opened), content, opened);
  if (!opened) ReportOpening(names.inMessages);
  if (error != 0) ReportReading(names.inMessages);
  if (!parse(std::string_view(content))) ReportReading(names.inMessages);
}


}  // namespace

void TrimBlanks(std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  std::size_t end = text.size();
  while (end > start && text[end - 1] == ' ') --end;
  text = text.substr(start, end - start);
}

// ---- the formats ----

bool ParseDoorSys(std::string_view content, DoorInfo& info) {
  DosTextReader r(content);
  r.GoToLine(1);
  info.ComPortNumber = static_cast<std::int16_t>(r.FourthCharacterDigit());
  r.GoToLine(2);
  if (info.ComPortNumber != 0)
    info.BaudRate = r.Number();
  else
    info.BaudRate = 0;
  r.GoToLine(4);
  info.Node = Low16(r.Number());
  r.GoToLine(10);
  info.UserName = r.Line();
  info.Location = r.Line();
  info.Phone = r.Line();
  r.GoToLine(15);
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(19);
  info.MinutesAllowed = Minutes(r.TimeNumber());
  info.AnsiGraphics = r.Line() == "GR";
  r.GoToLine(36);
  info.Alias = r.Line();
  r.GoToLine(38);
  if (r.Line() == "Y") info.ErrorCorrecting = true;
  return !r.failed();
}

bool ParseDorinfoDef(std::string_view content, DoorInfo& info) {
  DosTextReader r(content);
  r.GoToLine(4);
  info.ComPortNumber = static_cast<std::int16_t>(r.FourthCharacterDigit());
  info.BaudRate = r.Number();
  r.GoToLine(7);
  std::string first = r.Line();
  std::string last = r.Line();
  info.UserName = Cut(first + " " + last);
  info.Alias = info.UserName;
  info.Location = r.Line();
  info.AnsiGraphics = r.Line() == "1";
  info.SecurityLevel = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.TimeNumber());
  return !r.failed();
}

bool ParseCallinfoBbs(std::string_view content, DoorInfo& info) {
  DosTextReader r(content);
  info.UserName = r.Line();
  info.Alias = info.UserName;
  std::string codeText = r.Line();
  if (!r.failed()) {
    switch (WholeTextNumber(codeText)) {
      case 0: info.BaudRate = 2400; break;
      case 1: info.BaudRate = 300; break;
      case 2: info.BaudRate = 1200; break;
      case 3: info.BaudRate = 9600; break;
      case 4: info.BaudRate = 19200; break;
      case 5: info.BaudRate = 0; break;
      default: break;
    }
  }
  info.Location = r.Line();
  info.SecurityLevel = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.TimeNumber());
  info.AnsiGraphics = r.Line() == "COLOR";
  r.GoToLine(17);
  info.Phone = r.Line();
  r.GoToLine(29);
  info.ComPortNumber = static_cast<std::int16_t>(r.FourthCharacterDigit());
  r.GoToLine(33);
  std::string connection = r.Line();
  if (!r.failed() && connection != "Normal Connection") info.ErrorCorrecting = true;
  r.GoToLine(35);
  info.Node = Low16(r.Number());
  return !r.failed();
}

bool ParseSfdoorsDat(std::string_view content, DoorInfo& info) {
  DosTextReader r(content);
  r.GoToLine(2);
  info.UserName = r.Line();
  info.Alias = info.UserName;
  r.GoToLine(5);
  info.BaudRate = r.Number();
  info.ComPortNumber = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.TimeNumber());
  r.GoToLine(10);
  info.AnsiGraphics = r.Line() == "TRUE";
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(21);
  if (r.Line() == "TRUE") info.ErrorCorrecting = true;
  r.GoToLine(24);
  info.Node = Low16(r.Number());
  return !r.failed();
}

bool ParseChainTxt(std::string_view content, DoorInfo& info) {
  DosTextReader r(content);
  r.GoToLine(2);
  info.Alias = r.Line();
  info.UserName = r.Line();
  r.GoToLine(11);
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(14);
  info.AnsiGraphics = r.Line() == "1";
  r.GoToLine(16);
  info.MinutesAllowed = Minutes(r.TimeNumber() / 60);
  r.GoToLine(20);
  // WWIV and Mystic write "KB" (the keyboard) for the sysop at the console.
  if (r.AtWord("KB"))
    info.BaudRate = 0;
  else
    info.BaudRate = r.Number();
  info.ComPortNumber = Low16(r.Number());
  return !r.failed();
}

bool ParseTribbsSys(std::string_view content, DoorInfo& info) {
  DosTextReader r(content);
  r.GoToLine(2);
  info.UserName = r.Line();
  r.GoToLine(4);
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(6);
  info.AnsiGraphics = r.Line() == "Y";
  info.MinutesAllowed = Minutes(r.TimeNumber());
  r.GoToLine(11);
  info.Node = Low16(r.Number());
  info.ComPortNumber = Low16(r.Number());
  info.BaudRate = r.Number();
  r.GoToLine(16);
  if (r.Line() == "Y") info.ErrorCorrecting = true;
  r.GoToLine(19);
  info.Alias = r.Line();
  return !r.failed();
}

bool ParseDoor32Sys(std::string_view content, DoorInfo& info, Door32Line& line) {
  DosTextReader r(content);
  line.commType = r.Number();
  line.descriptor = r.Number();
  info.BaudRate = r.Number();
  r.GoToLine(6);
  info.UserName = r.Line();
  info.Alias = r.Line();
  info.SecurityLevel = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.TimeNumber());
  info.AnsiGraphics = r.Number() != 0;
  info.Node = Low16(r.Number());
  return !r.failed();
}

std::int16_t PcboardUsersRecordNumber(std::span<const std::uint8_t, kPcboardRecordSize> pcboard) {
  return Int16At(pcboard, 23);
}

void ApplyPcboardRecords(std::span<const std::uint8_t, kPcboardRecordSize> pcboard,
                         std::span<const std::uint8_t, kUsersRecordSize> user, DoorInfo& info) {
  info.ErrorCorrecting = pcboard[10] == '1';
  info.AnsiGraphics = pcboard[11] == 'Y';
  info.BaudRate = WholeTextNumber(FixedText(pcboard.subspan(18, 5)));
  info.UserName = FixedText(pcboard.subspan(84, 25));
  info.Alias = info.UserName;
  info.MinutesAllowed = Minutes(static_cast<std::uint16_t>(Int16At(pcboard, 109)));
  info.Node = pcboard[111];
  info.ComPortNumber = static_cast<std::int16_t>(pcboard[125] - 48);
  info.Location = FixedText(user.subspan(25, 24));
  info.Phone = FixedText(user.subspan(61, 13));
  info.SecurityLevel = user[107];
}

// ---- the readers ----

bool DropFileExists(std::string_view dosName) {
  return DropFileAccess(ResolveDosPath(dosName, {}, &Session().dosNames)) == 0;
}

void ReadPcboardSys() {
  TestDropFile("pcboard.sys", "PCBOARD.SYS");
  TestDropFile("USERS", "USERS");

  std::array<std::uint8_t, kPcboardRecordSize> pcboard{};
  {
    RecordFile file;
    if (file.OpenForReading(DropFilePath("pcboard.sys")) != 0) ReportOpening("PCBOARD.SYS");
    int readError = file.ReadAt(0, pcboard);
    int closeError = file.Close();
    if (readError != 0 || closeError != 0) ReportReading("PCBOARD.SYS");
  }

  std::array<std::uint8_t, kUsersRecordSize> user{};
  {
    RecordFile file;
    if (file.OpenForReading(DropFilePath("users")) != 0) ReportOpening("USERS");
    const std::int16_t number = PcboardUsersRecordNumber(pcboard);
    int readError = number < 1 ? kShortTransfer
                               : file.ReadAt(static_cast<std::uint64_t>(number - 1) * kUsersRecordSize, user);
    int closeError = file.Close();
    if (readError != 0 || closeError != 0) ReportReading("USERS");
  }

  ApplyPcboardRecords(pcboard, user, Session().info);
}

namespace {

// DOOR32.SYS names the caller's line too: kept when its descriptor is
// open in the door.
bool ParseDoor32SysAndLine(std::string_view content, DoorInfo& info) {
  Door32Line line;
  if (!ParseDoor32Sys(content, info, line)) return false;
  if ((line.commType == 1 || line.commType == 2) && DescriptorIsOpen(line.descriptor)) {
    CallerLineSpec spec;
    spec.kind = CallerLineSpec::Kind::Descriptor;
    spec.descriptor = line.descriptor;
    // A terminal carries no raw telnet: Mystic on Linux names its own
    // pseudo-terminal (handle 0) with comm type 2, the telnet already
    // taken off by its server.
    spec.telnet = line.commType == 2 && !DescriptorIsTerminal(line.descriptor);
    Session().door32Line = spec;
  }
  return true;
}

// The BBS types of configuration line 1, in the order they are compared,
// and the drop file of each: a text file and its parser, or PCBoard's
// records.
struct BbsType {
  DropFileType type;
  DropFileNames file;
  bool (*parse)(std::string_view content, DoorInfo& info);  // null: PCBOARD.SYS and USERS
  bool namesNode;
};

constexpr BbsType kBbsTypes[] = {
    {DropFileType::Gap, {"door.sys", "door.sys", "DOOR.SYS"}, ParseDoorSys, true},
    {DropFileType::Pcb, {}, nullptr, true},
    {DropFileType::Sf, {"sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT"}, ParseSfdoorsDat, true},
    {DropFileType::Rbbs, {"dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF"}, ParseDorinfoDef, false},
    {DropFileType::Wc, {"callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS"}, ParseCallinfoBbs, true},
    {DropFileType::Tribbs, {"tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS"}, ParseTribbsSys, true},
    {DropFileType::Wwiv, {"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT"}, ParseChainTxt, false},
    {DropFileType::Door32, {"door32.sys", "door32.sys", "DOOR32.SYS"}, ParseDoor32SysAndLine, true},
};

constexpr bool ReadsEveryType() {
  if (std::size(kBbsTypes) != kDropFileTypeNames.size()) return false;
  for (std::size_t i = 0; i < kDropFileTypeNames.size(); ++i) {
    if (kBbsTypes[i].type != kDropFileTypeNames[i].type) return false;
  }
  return true;
}
static_assert(ReadsEveryType(), "a drop file for every BBS type a configuration may name, in the same order");

}  // namespace

bool NamesSomeone(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) > ' ' && c != 127; });
}

void TakeUtf8Names(DoorInfo& info) {
  for (std::string* name : {&info.UserName, &info.Alias, &info.FirstName}) {
    if (IsUtf8BeyondAscii(*name)) *name = Utf8ToCp437(*name);
  }
}

bool ReadDropFileOf(std::string_view bbsType) {
  for (const BbsType& type : kBbsTypes) {
    if (NameOf(type.type) != bbsType) continue;
    Session().door32Line.reset();
    if (type.parse == nullptr) {
      ReadPcboardSys();
    } else {
      ReadTextDropFile(type.file, [&type](std::string_view content) { return type.parse(content, Session().info); });
    }
    Session().info.NodeKnown = type.namesNode;
    TakeUtf8Names(Session().info);
    // A player nobody could be told apart by, nor shown.
    if (!NamesSomeone(Session().info.UserName)) {
      DoorFatalError(" ERROR: " + MessageDir() + std::string(type.parse ? type.file.inMessages : "PCBOARD.SYS") +
                     " names no caller: the user's name is blank!");
    }
    return true;
  }
  return false;
}

// ---- the caller's line ----

CallerLineSpec CallerLineForDropFileCall(const CallerLineSpec& configured) {
  CallerLineSpec spec = Session().door32Line ? *Session().door32Line : configured;
  if (spec.kind == CallerLineSpec::Kind::None) {
    Session().info.BaudRate = 0;
    Session().info.ComPortNumber = 0;
  } else {
    if (Session().info.ComPortNumber < 1 || Session().info.ComPortNumber > 4) Session().info.ComPortNumber = 1;
    if (Session().info.BaudRate == 0) Session().info.BaudRate = 38400;
  }
  return spec;
}


}  // namespace fm
