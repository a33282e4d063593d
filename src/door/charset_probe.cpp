#include "door/charset_probe.h"

#include <string_view>

#include "door/caller_keys.h"
#include "door/com.h"
#include "door/door.h"
#include "door/session.h"
#include "door/input.h"
#include "door/output.h"

namespace fm {

namespace {

constexpr std::string_view kProbe = "\r\xE2\x96\x91\x1b[6n";
constexpr std::string_view kEraseProbe = "\r\x1b[K";
constexpr long kProbeWaitMilliseconds = 1000;
// A report under way when the wait ends may take this much longer to end
// (a slow line), so that its rest never reaches the game as keys.
constexpr long kReportTailMilliseconds = 500;
constexpr int kUtf8Column = 2;
constexpr int kNumberLimit = 10000;

bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

Charset AskTheTerminal() {
  // Straight to the line: the bytes are for the caller's terminal alone,
  // and they must go out as they are whatever the character set.
  ComSendText(kProbe);
  ComFlush();
  const long start = MillisecondsOfDay();
  CursorReportReader reader;
  std::optional<int> column;
  while (!column) {
    while (!column && ComCharReady()) column = reader.Feed(ComReadByte());
    if (column) break;
    const long limit = kProbeWaitMilliseconds + (reader.InReport() ? kReportTailMilliseconds : 0);
    const long remaining = limit - MillisecondsSince(start);
    if (remaining <= 0 || !WaitForCallerByte(remaining)) break;
  }
  ComSendText(kEraseProbe);
  ForgetCallerScreen();
  return column == kUtf8Column ? Charset::Utf8 : Charset::Cp437;
}

}  // namespace

std::optional<int> CursorReportReader::Feed(std::uint8_t byte) {
  if (byte == 27) {
    state_ = State::Escape;
    return std::nullopt;
  }
  switch (state_) {
    case State::Searching:
      break;
    case State::Escape:
      row_ = 0;
      state_ = byte == '[' ? State::Row : State::Searching;
      break;
    case State::Row:
      if (IsDigit(byte)) {
        if (row_ < kNumberLimit) row_ = row_ * 10 + (byte - '0');
      } else if (byte == ';') {
        column_ = 0;
        state_ = State::Column;
      } else {
        state_ = State::Searching;
      }
      break;
    case State::Column:
      if (IsDigit(byte)) {
        if (column_ < kNumberLimit) column_ = column_ * 10 + (byte - '0');
      } else {
        state_ = State::Searching;
        if (byte == 'R') return column_;
      }
      break;
  }
  return std::nullopt;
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
