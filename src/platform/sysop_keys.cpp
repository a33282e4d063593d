#include "platform/sysop_keys.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include "base/cp437.h"

namespace fm {

namespace {

constexpr std::uint32_t kEsc = 0x1B;

// Scan codes of the function keys F1 to F12, plain and with Shift, Ctrl
// and Alt. xterm reports the shifted ones as F13-F24, Ctrl as F25-F36 and
// Alt as F49-F60.
constexpr std::uint8_t kFunctionScan[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

// The scan code of a curses function key; 0 when the PC has none.
std::uint8_t FunctionKeyScan(std::uint32_t key) {
  if (key >= static_cast<std::uint32_t>(KEY_F(1)) && key <= static_cast<std::uint32_t>(KEY_F(60))) {
    int n = static_cast<int>(key) - KEY_F(1);  // 0-based
    int group = n / 12;
    int index = n % 12;
    if (group == 0) return kFunctionScan[0][index];
    if (group == 1) return kFunctionScan[1][index];
    if (group == 2) return kFunctionScan[2][index];
    if (group == 4) return kFunctionScan[3][index];
    return 0;
  }
  switch (static_cast<int>(key)) {
    case KEY_HOME:
    case KEY_A1:
      return 0x47;
    case KEY_UP:
      return 0x48;
    case KEY_PPAGE:
    case KEY_A3:
      return 0x49;
    case KEY_LEFT:
      return 0x4B;
    case KEY_B2:
      return 0x4C;
    case KEY_RIGHT:
      return 0x4D;
    case KEY_END:
    case KEY_C1:
      return 0x4F;
    case KEY_DOWN:
      return 0x50;
    case KEY_NPAGE:
    case KEY_C3:
      return 0x51;
    case KEY_IC:
      return 0x52;
    case KEY_DC:
      return 0x53;
    case KEY_BTAB:
      return 0x0F;
    // Shift changes nothing on the PC's cursor block.
    case KEY_SHOME:
      return 0x47;
    case KEY_SEND:
      return 0x4F;
    case KEY_SLEFT:
      return 0x4B;
    case KEY_SRIGHT:
      return 0x4D;
    case KEY_SIC:
      return 0x52;
    case KEY_SDC:
      return 0x53;
    case KEY_SPREVIOUS:
      return 0x49;
    case KEY_SNEXT:
      return 0x51;
    default:
      return 0;
  }
}

// The PC scan codes of the cursor block, plain, with Shift, Ctrl and Alt
// (Shift changes nothing there on the PC).
struct CursorBlockKey {
  std::uint8_t scan[4];
};
constexpr CursorBlockKey kHomeKey = {{0x47, 0x47, 0x77, 0x97}};
constexpr CursorBlockKey kEndKey = {{0x4F, 0x4F, 0x75, 0x9F}};
constexpr CursorBlockKey kUpKey = {{0x48, 0x48, 0x8D, 0x98}};
constexpr CursorBlockKey kDownKey = {{0x50, 0x50, 0x91, 0xA0}};
constexpr CursorBlockKey kLeftKey = {{0x4B, 0x4B, 0x73, 0x9B}};
constexpr CursorBlockKey kRightKey = {{0x4D, 0x4D, 0x74, 0x9D}};
constexpr CursorBlockKey kInsertKey = {{0x52, 0x52, 0x92, 0xA2}};
constexpr CursorBlockKey kDeleteKey = {{0x53, 0x53, 0x93, 0xA3}};
constexpr CursorBlockKey kPageUpKey = {{0x49, 0x49, 0x84, 0x99}};
constexpr CursorBlockKey kPageDownKey = {{0x51, 0x51, 0x76, 0xA1}};

// A terminal's modifier parameter (1 + Shift 1, Alt 2, Ctrl 4) as the row
// of the tables above: 0 plain, 1 Shift, 2 Ctrl, 3 Alt; Alt wins over Ctrl
// and Ctrl over Shift, since the PC has no code for two of them.
int ModifierRow(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  if (bits & 2) return 3;
  if (bits & 4) return 2;
  if (bits & 1) return 1;
  return 0;
}

// The key of ESC [ n ~ (VT220 and xterm): its scan code; 0 when none.
std::uint8_t TildeKeyScan(int n, int row) {
  switch (n) {
    case 1: case 7: return kHomeKey.scan[row];
    case 4: case 8: return kEndKey.scan[row];
    case 2: return kInsertKey.scan[row];
    case 3: return kDeleteKey.scan[row];
    case 5: return kPageUpKey.scan[row];
    case 6: return kPageDownKey.scan[row];
    default: break;
  }
  // F1-F12: 11-15, 17-21, 23, 24.
  constexpr int kFunctionNumbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int f = 0; f < 12; ++f)
    if (kFunctionNumbers[f] == n) return kFunctionScan[row][f];
  return 0;
}

// The key of a final letter (ESC [ 1 ; m X or ESC O X); 0 when none.
std::uint8_t LetterKeyScan(char final, int row) {
  switch (final) {
    case 'A': return kUpKey.scan[row];
    case 'B': return kDownKey.scan[row];
    case 'C': return kRightKey.scan[row];
    case 'D': return kLeftKey.scan[row];
    case 'H': return kHomeKey.scan[row];
    case 'F': return kEndKey.scan[row];
    case 'P': case 'Q': case 'R': case 'S': return kFunctionScan[row][final - 'P'];
    default: return 0;
  }
}

void PushExtended(std::deque<std::uint8_t>& out, std::uint8_t scan) {
  out.push_back(0);
  out.push_back(scan);
}

// A plain character: control codes as themselves, DEL as the Backspace key
// that sends it, everything else as its CP437 byte when it has one.
void PushCharacter(std::deque<std::uint8_t>& out, std::uint32_t c) {
  if (c == 0x7F) {
    out.push_back(8);
  } else if (c < 0x20) {
    out.push_back(static_cast<std::uint8_t>(c));
  } else {
    int byte = UnicodeToCp437(static_cast<char32_t>(c));
    if (byte > 0) out.push_back(static_cast<std::uint8_t>(byte));
  }
}

bool IsFinalByte(const SysopKeyEvent& e) { return !e.function && e.code >= 0x40 && e.code <= 0x7E; }
bool IsParameterByte(const SysopKeyEvent& e) { return !e.function && e.code >= 0x20 && e.code <= 0x3F; }
bool IsChar(const SysopKeyEvent& e, char c) { return !e.function && e.code == static_cast<std::uint32_t>(c); }

// Up to two numbers separated by ';' (a missing one is 0); false for
// anything else, such as the '?' of a private sequence.
bool ReadParameters(const std::string& text, int (&numbers)[2], int& count) {
  numbers[0] = numbers[1] = 0;
  count = text.empty() ? 0 : 1;
  for (char c : text) {
    if (c == ';') {
      if (++count > 2) return false;
    } else if (c >= '0' && c <= '9') {
      int& n = numbers[count - 1];
      if (n < 1000) n = n * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

struct TerminalSequence {
  std::size_t next;   // the event after the sequence
  std::uint8_t scan;  // 0: a sequence with no PC key
};

// A key sequence that curses left as characters, beginning with the ESC at
// events[i]: ESC [ parameters final, ESC [ [ letter (the Linux console's
// F1-F5) or ESC O [modifier] final. Nothing when the events there are no
// whole sequence.
std::optional<TerminalSequence> ReadTerminalSequence(const std::vector<SysopKeyEvent>& events, std::size_t i) {
  if (i + 2 >= events.size()) return std::nullopt;
  const bool csi = IsChar(events[i + 1], '[');
  if (!csi && !IsChar(events[i + 1], 'O')) return std::nullopt;
  std::size_t j = i + 2;
  if (csi && IsChar(events[j], '[')) {
    if (j + 1 >= events.size() || events[j + 1].function) return std::nullopt;
    const std::uint32_t letter = events[j + 1].code;
    if (letter < 'A' || letter > 'E') return std::nullopt;
    return TerminalSequence{j + 2, kFunctionScan[0][letter - 'A']};
  }
  std::string parameters;
  while (j < events.size() && IsParameterByte(events[j])) parameters += static_cast<char>(events[j++].code);
  if (j >= events.size() || !IsFinalByte(events[j])) return std::nullopt;
  const char final = static_cast<char>(events[j].code);
  TerminalSequence sequence{j + 1, 0};
  int numbers[2];
  int count = 0;
  if (!ReadParameters(parameters, numbers, count)) return sequence;
  if (!csi) {
    // ESC O with a modifier digit before the letter, as some terminals send.
    if (count <= 1) sequence.scan = LetterKeyScan(final, ModifierRow(numbers[0]));
    return sequence;
  }
  const int row = ModifierRow(count == 2 ? numbers[1] : 1);
  if (final == '~') {
    sequence.scan = TildeKeyScan(numbers[0], row);
  } else if (numbers[0] <= 1) {
    sequence.scan = LetterKeyScan(final, row);
  }
  return sequence;
}

}  // namespace

std::uint8_t ModifiedKeyScan(const char* name) {
  if (name == nullptr) return 0;
  const std::string_view text(name);
  // terminfo's names of the cursor block with a modifier: kHOM5 is Ctrl+Home.
  static constexpr struct {
    std::string_view name;
    const CursorBlockKey* key;
  } kNames[] = {
      {"kHOM", &kHomeKey}, {"kEND", &kEndKey},  {"kUP", &kUpKey},      {"kDN", &kDownKey},
      {"kLFT", &kLeftKey}, {"kRIT", &kRightKey}, {"kIC", &kInsertKey}, {"kDC", &kDeleteKey},
      {"kPRV", &kPageUpKey}, {"kNXT", &kPageDownKey},
  };
  for (const auto& entry : kNames) {
    if (text.size() != entry.name.size() + 1 || text.substr(0, entry.name.size()) != entry.name) continue;
    const char digit = text.back();
    if (digit < '2' || digit > '8') return 0;
    return entry.key->scan[ModifierRow(digit - '0')];
  }
  return 0;
}

std::uint8_t AltScanCode(char32_t c) {
  static constexpr std::string_view kRow1 = "qwertyuiop";  // 0x10-0x19
  static constexpr std::string_view kRow2 = "asdfghjkl";   // 0x1E-0x26
  static constexpr std::string_view kRow3 = "zxcvbnm";     // 0x2C-0x32
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  if (c == '-') return 0x82;
  if (c == '=') return 0x83;
  if (c > 0x7F) return 0;
  char ch = static_cast<char>(c);
  if (auto p = kRow1.find(ch); p != std::string_view::npos) return static_cast<std::uint8_t>(0x10 + p);
  if (auto p = kRow2.find(ch); p != std::string_view::npos) return static_cast<std::uint8_t>(0x1E + p);
  if (auto p = kRow3.find(ch); p != std::string_view::npos) return static_cast<std::uint8_t>(0x2C + p);
  return 0;
}

void DecodeSysopKeys(const std::vector<SysopKeyEvent>& events, std::deque<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < events.size()) {
    const SysopKeyEvent& e = events[i];
    if (e.function) {
      if (e.code == static_cast<std::uint32_t>(KEY_ENTER)) {
        out.push_back(13);
      } else if (e.code == static_cast<std::uint32_t>(KEY_BACKSPACE)) {
        out.push_back(8);
      } else if (std::uint8_t scan = FunctionKeyScan(e.code)) {
        PushExtended(out, scan);
      } else if (std::uint8_t modified = ModifiedKeyScan(keyname(static_cast<int>(e.code)))) {
        PushExtended(out, modified);
      }
      ++i;
      continue;
    }
    if (e.code != kEsc || i + 1 == events.size()) {
      PushCharacter(out, e.code);
      ++i;
      continue;
    }
    // ESC with something behind it in the same batch.
    const SysopKeyEvent& next = events[i + 1];
    if (std::optional<TerminalSequence> sequence = ReadTerminalSequence(events, i)) {
      // A terminal's key sequence that terminfo did not name: read here
      // in its common forms, dropped whole when it is no PC key.
      if (sequence->scan != 0) PushExtended(out, sequence->scan);
      i = sequence->next;
      continue;
    }
    if (!next.function) {
      if (std::uint8_t scan = AltScanCode(static_cast<char32_t>(next.code))) {
        PushExtended(out, scan);
        i += 2;
        continue;
      }
    }
    out.push_back(27);
    ++i;
  }
}

}  // namespace fm
