#include "door/charset_probe.h"

#include <algorithm>
#include <string_view>

#include "door/caller_keys.h"
#include "door/com.h"
#include "door/door.h"
#include "door/session.h"
#include "door/wait.h"
#include "door/input.h"
#include "door/output.h"

namespace fm {

namespace {

constexpr std::string_view kProbe = "\r\xE2\x96\x91\x1b[6n";
constexpr std::string_view kEraseProbe = "\r\x1b[K";
constexpr long kProbeWaitMilliseconds = 1000;
// A report begun within the second is read to its end however its pieces
// come (a slow or busy line), so that its rest never reaches the game as
// keys: up to this long between two of its bytes, and kReportLimit in all.
constexpr long kReportGapMilliseconds = 1000;
constexpr long kReportLimitMilliseconds = 5000;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kEightBitCsi = 0x9B;
constexpr int kUtf8Column = 2;
constexpr int kNumberLimit = 10000;

bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

Charset AskTheTerminal() {
  // Straight to the line: the bytes are for the caller's terminal alone,
  // and they must go out as they are whatever the character set.
  ComSendText(kProbe);
  ComFlush();
  const long long start = SteadyMilliseconds();
  CursorReportReader reader;
  std::optional<int> column;
  long lastReportByte = 0;
  while (!column) {
    while (!column && ComCharReady()) {
      column = reader.Feed(ComReadByte());
      if (reader.InReport()) lastReportByte = static_cast<long>(SteadyMilliseconds() - start);
    }
    if (column) break;
    long remaining = kProbeWaitMilliseconds - static_cast<long>(SteadyMilliseconds() - start);
    if (reader.InReport()) {
      remaining = std::min(kReportLimitMilliseconds, lastReportByte + kReportGapMilliseconds) - static_cast<long>(SteadyMilliseconds() - start);
    }
    if (remaining <= 0 || !WaitForCallerByte(remaining)) break;
  }
  ComSendText(kEraseProbe);
  ForgetCallerScreen();
  return column == kUtf8Column ? Charset::Utf8 : Charset::Cp437;
}

}  // namespace

std::optional<int> CursorReportReader::Feed(std::uint8_t byte) {
  if (byte == kEscape) {
    state_ = State::Escape;
    return std::nullopt;
  }
  if (byte == kEightBitCsi) {
    Begin();
    return std::nullopt;
  }
  switch (state_) {
    case State::Searching:
      break;
    case State::Escape:
      if (byte == '[') {
        Begin();
      } else {
        state_ = State::Searching;
      }
      break;
    case State::Start:
      // DECXCPR: ESC [ ? row ; column ; page R.
      if (byte == '?') {
        state_ = State::Row;
        break;
      }
      state_ = State::Row;
      [[fallthrough]];
    case State::Row:
    case State::Column:
    case State::Page: {
      int& number = state_ == State::Row ? row_ : state_ == State::Column ? column_ : page_;
      if (IsDigit(byte)) {
        if (number < kNumberLimit) number = number * 10 + (byte - '0');
      } else if (byte == ';' && state_ != State::Page) {
        state_ = state_ == State::Row ? State::Column : State::Page;
      } else {
        const bool end = byte == 'R' && state_ != State::Row;
        state_ = State::Searching;
        if (end) return column_;
      }
      break;
    }
  }
  return std::nullopt;
}

void CursorReportReader::Begin() {
  row_ = column_ = page_ = 0;
  state_ = State::Start;
}

void DoorSettleCharset(Charset requested) {
  if (requested != Charset::Auto) {
    SetCallerCharset(requested);
    return;
  }
  SetCallerCharset(Charset::Cp437);
  if (!HasRemoteCaller() || !Session().info.AnsiGraphics || !ComCarrier()) return;
  SetCallerCharset(AskTheTerminal());
}

}  // namespace fm
