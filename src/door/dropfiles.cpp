#include "door/dropfiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "door/dropfile_parse.h"
#include "door/platform/dropfile_access.h"
#include "door/platform/files.h"
#include "door/platform/lines.h"
#include "door/platform/record_file.h"
#include "door/startup.h"
#include "text/counted_string.h"

namespace fm {

namespace {

constexpr char kEndOfFile = '\x1A';  // Ctrl-Z

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A DOS text file read field by field, as the BBSes' drop files expect:
// each field starts a line and the reader then moves to the next line.
// Lines end with CR LF (a lone CR or LF is taken as a line end too, as
// some Linux BBSes write them); a Ctrl-Z ends the file. After a failed read
// every further read does nothing.
class TextReader {
 public:
  explicit TextReader(std::string_view content) : data_(content.substr(0, content.find(kEndOfFile))) {}

  bool failed() const { return failed_; }

  // Skips lines until the next field is on table line `number`.
  void GoToLine(int number) {
    while (line_ < number) {
      SkipRestOfLine();
      ++line_;
    }
  }

  // The whole line, at most 255 characters; empty at the end of the file.
  std::string Text() {
    if (failed_) return {};
    std::size_t start = pos_;
    while (pos_ < data_.size() && !IsLineEnd(data_[pos_])) ++pos_;
    std::string text = Cut(data_.substr(start, pos_ - start));
    EndField();
    return text;
  }

  // A decimal number with an optional sign. Blanks, tabs and line ends in
  // front are skipped; a blank, a tab, a line end or the end of the file
  // ends it; any other character fails the read. 0 at the end of the file.
  std::int32_t Number() {
    if (failed_) return 0;
    while (pos_ < data_.size() && (IsBlankOrTab(data_[pos_]) || IsLineEnd(data_[pos_]))) ++pos_;
    if (pos_ >= data_.size()) {
      ++line_;
      return 0;
    }
    bool negative = false;
    if (data_[pos_] == '+' || data_[pos_] == '-') negative = data_[pos_++] == '-';
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
      value = value * 10 + (data_[pos_++] - '0');
      if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return Fail();
      ++digits;
    }
    if (digits == 0) return Fail();
    if (pos_ < data_.size() && !IsBlankOrTab(data_[pos_]) && !IsLineEnd(data_[pos_])) return Fail();
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return Fail();
    EndField();
    return static_cast<std::int32_t>(value);
  }

  // The fourth character of the line as a one-digit number; 0 when it is
  // no digit or the line is shorter.
  int FourthCharacterDigit() {
    std::string line = Text();
    if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
    return line[3] - '0';
  }

 private:
  void SkipRestOfLine() {
    while (pos_ < data_.size() && !IsLineEnd(data_[pos_])) ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  }
  void EndField() {
    SkipRestOfLine();
    ++line_;
  }
  std::int32_t Fail() {
    failed_ = true;
    return 0;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  int line_ = 1;  // the table line the next field comes from
  bool failed_ = false;
};

std::int16_t Low16(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// A time left too long for 16 bits is the longest one, not a negative one
// that would end the call at once.
std::int16_t Minutes(std::int64_t value) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767)); }

// A whole text read as a number (leading blanks skipped); text that is no
// number gives 0.
std::int32_t TextAsNumber(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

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
  std::string dir = doorInfo.DropFileDir;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

[[noreturn]] void ReportMissing(std::string_view name) {
  DoorFatalError(" ERROR: " + MessageDir() + std::string(name) + " not found!");
}
[[noreturn]] void ReportOpening(std::string_view name) {
  DoorFatalError(" ERROR opening file:  " + MessageDir() + std::string(name) + "!");
}
[[noreturn]] void ReportReading(std::string_view name) {
  if (name == "DOOR.SYS") DoorFatalError(" ERROR: Could not read from file: " + MessageDir() + "DOOR.SYS");
  if (name == "DORINFO1.DEF") DoorFatalError(" ERROR reading from file: " + MessageDir() + "DORINFO1.DEF");
  DoorFatalError(" ERROR reading from file: " + MessageDir() + std::string(name) + "!");
}

std::string DropFilePath(std::string_view name) { return ResolveDosPath(doorInfo.DropFileDir + std::string(name)); }

// Steps 1 to 4 of every text reader; `parse` fills DoorInfo.
template <typename Parse>
void ReadTextDropFile(const DropFileNames& names, Parse parse) {
  if (!DropFileExists(doorInfo.DropFileDir + std::string(names.tested))) ReportMissing(names.inMessages);
  std::string content;
  bool opened = false;
  int error = ReadTextFile(DropFilePath(names.opened), content, opened);
  if (!opened) ReportOpening(names.inMessages);
  if (error != 0) ReportReading(names.inMessages);
  if (!parse(std::string_view(content))) ReportReading(names.inMessages);
}

std::optional<CallerLineSpec> door32Line;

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
  TextReader r(content);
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
  info.UserName = r.Text();
  info.Location = r.Text();
  info.Phone = r.Text();
  r.GoToLine(15);
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(19);
  info.MinutesAllowed = Minutes(r.Number());
  info.AnsiGraphics = r.Text() == "GR";
  r.GoToLine(36);
  info.Alias = r.Text();
  r.GoToLine(38);
  if (r.Text() == "Y") info.ErrorCorrecting = true;
  return !r.failed();
}

bool ParseDorinfoDef(std::string_view content, DoorInfo& info) {
  TextReader r(content);
  r.GoToLine(4);
  info.ComPortNumber = static_cast<std::int16_t>(r.FourthCharacterDigit());
  info.BaudRate = r.Number();
  r.GoToLine(7);
  std::string first = r.Text();
  std::string last = r.Text();
  info.UserName = Cut(first + " " + last);
  info.Alias = info.UserName;
  info.Location = r.Text();
  info.AnsiGraphics = r.Text() == "1";
  info.SecurityLevel = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.Number());
  return !r.failed();
}

bool ParseCallinfoBbs(std::string_view content, DoorInfo& info) {
  TextReader r(content);
  info.UserName = r.Text();
  info.Alias = info.UserName;
  std::string codeText = r.Text();
  if (!r.failed()) {
    switch (TextAsNumber(codeText)) {
      case 0: info.BaudRate = 2400; break;
      case 1: info.BaudRate = 300; break;
      case 2: info.BaudRate = 1200; break;
      case 3: info.BaudRate = 9600; break;
      case 4: info.BaudRate = 19200; break;
      case 5: info.BaudRate = 0; break;
      default: break;
    }
  }
  info.Location = r.Text();
  info.SecurityLevel = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.Number());
  info.AnsiGraphics = r.Text() == "COLOR";
  r.GoToLine(17);
  info.Phone = r.Text();
  r.GoToLine(29);
  info.ComPortNumber = static_cast<std::int16_t>(r.FourthCharacterDigit());
  r.GoToLine(33);
  std::string connection = r.Text();
  if (!r.failed() && connection != "Normal Connection") info.ErrorCorrecting = true;
  r.GoToLine(35);
  info.Node = Low16(r.Number());
  return !r.failed();
}

bool ParseSfdoorsDat(std::string_view content, DoorInfo& info) {
  TextReader r(content);
  r.GoToLine(2);
  info.UserName = r.Text();
  info.Alias = info.UserName;
  r.GoToLine(5);
  info.BaudRate = r.Number();
  info.ComPortNumber = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.Number());
  r.GoToLine(10);
  info.AnsiGraphics = r.Text() == "TRUE";
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(21);
  if (r.Text() == "TRUE") info.ErrorCorrecting = true;
  r.GoToLine(24);
  info.Node = Low16(r.Number());
  return !r.failed();
}

bool ParseChainTxt(std::string_view content, DoorInfo& info) {
  TextReader r(content);
  r.GoToLine(2);
  info.Alias = r.Text();
  info.UserName = r.Text();
  r.GoToLine(11);
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(14);
  info.AnsiGraphics = r.Text() == "1";
  r.GoToLine(16);
  info.MinutesAllowed = Minutes(r.Number() / 60);
  r.GoToLine(20);
  info.BaudRate = r.Number();
  info.ComPortNumber = Low16(r.Number());
  return !r.failed();
}

bool ParseTribbsSys(std::string_view content, DoorInfo& info) {
  TextReader r(content);
  r.GoToLine(2);
  info.UserName = r.Text();
  r.GoToLine(4);
  info.SecurityLevel = Low16(r.Number());
  r.GoToLine(6);
  info.AnsiGraphics = r.Text() == "Y";
  info.MinutesAllowed = Minutes(r.Number());
  r.GoToLine(11);
  info.Node = Low16(r.Number());
  info.ComPortNumber = Low16(r.Number());
  info.BaudRate = r.Number();
  r.GoToLine(16);
  if (r.Text() == "Y") info.ErrorCorrecting = true;
  r.GoToLine(19);
  info.Alias = r.Text();
  return !r.failed();
}

bool ParseDoor32Sys(std::string_view content, DoorInfo& info, Door32Line& line) {
  TextReader r(content);
  line.commType = r.Number();
  line.descriptor = r.Number();
  info.BaudRate = r.Number();
  r.GoToLine(6);
  info.UserName = r.Text();
  info.Alias = r.Text();
  info.SecurityLevel = Low16(r.Number());
  info.MinutesAllowed = Minutes(r.Number());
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
  info.BaudRate = TextAsNumber(FixedText(pcboard.subspan(18, 5)));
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

bool DropFileExists(std::string_view dosName) { return OpensForReadingAndWriting(ResolveDosPath(dosName)); }

void ReadDoorSys() {
  ReadTextDropFile({"door.sys", "door.sys", "DOOR.SYS"},
                   [](std::string_view content) { return ParseDoorSys(content, doorInfo); });
}

void ReadDorinfoDef() {
  ReadTextDropFile({"dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF"},
                   [](std::string_view content) { return ParseDorinfoDef(content, doorInfo); });
}

void ReadCallinfoBbs() {
  ReadTextDropFile({"callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS"},
                   [](std::string_view content) { return ParseCallinfoBbs(content, doorInfo); });
}

void ReadSfdoorsDat() {
  ReadTextDropFile({"sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT"},
                   [](std::string_view content) { return ParseSfdoorsDat(content, doorInfo); });
}

void ReadChainTxt() {
  ReadTextDropFile({"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT"},
                   [](std::string_view content) { return ParseChainTxt(content, doorInfo); });
}

void ReadTribbsSys() {
  ReadTextDropFile({"tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS"},
                   [](std::string_view content) { return ParseTribbsSys(content, doorInfo); });
}

void ReadDoor32Sys() {
  door32Line.reset();
  Door32Line line;
  ReadTextDropFile({"door32.sys", "door32.sys", "DOOR32.SYS"},
                   [&line](std::string_view content) { return ParseDoor32Sys(content, doorInfo, line); });
  if ((line.commType == 1 || line.commType == 2) && DescriptorIsOpen(line.descriptor)) {
    CallerLineSpec spec;
    spec.kind = CallerLineSpec::Kind::Descriptor;
    spec.descriptor = line.descriptor;
    spec.telnet = line.commType == 2;
    door32Line = spec;
  }
}

void ReadPcboardSys() {
  if (!DropFileExists(doorInfo.DropFileDir + "pcboard.sys")) ReportMissing("PCBOARD.SYS");
  if (!DropFileExists(doorInfo.DropFileDir + "USERS")) ReportMissing("USERS");

  std::array<std::uint8_t, kPcboardRecordSize> pcboard{};
  {
    RecordFile file;
    if (file.OpenForWriting(DropFilePath("pcboard.sys")) != 0) ReportOpening("PCBOARD.SYS");
    int readError = file.ReadAt(0, pcboard);
    int closeError = file.Close();
    if (readError != 0 || closeError != 0) ReportReading("PCBOARD.SYS");
  }

  std::array<std::uint8_t, kUsersRecordSize> user{};
  {
    RecordFile file;
    if (file.OpenForWriting(DropFilePath("users")) != 0) ReportOpening("USERS");
    const std::int16_t number = PcboardUsersRecordNumber(pcboard);
    int readError = number < 1 ? kShortTransfer
                               : file.ReadAt(static_cast<std::uint64_t>(number - 1) * kUsersRecordSize, user);
    int closeError = file.Close();
    if (readError != 0 || closeError != 0) ReportReading("USERS");
  }

  ApplyPcboardRecords(pcboard, user, doorInfo);
}

// ---- the caller's line ----

CallerLineSpec CallerLineForDropFileCall(const CallerLineSpec& configured) {
  CallerLineSpec spec = door32Line ? *door32Line : configured;
  if (spec.kind == CallerLineSpec::Kind::None) {
    doorInfo.BaudRate = 0;
    doorInfo.ComPortNumber = 0;
  } else {
    if (doorInfo.ComPortNumber < 1 || doorInfo.ComPortNumber > 4) doorInfo.ComPortNumber = 1;
    if (doorInfo.BaudRate == 0) doorInfo.BaudRate = 38400;
  }
  return spec;
}

void ResetDropFileLine() { door32Line.reset(); }

}  // namespace fm
