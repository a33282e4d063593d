#include "door/caller_keys.h"

#include <algorithm>
#include <deque>

#include "door/com.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "door/wait.h"
#include "base/cp437.h"
#include "platform/platform.h"

namespace fm {

namespace {

constexpr std::uint8_t kBackspace = 8, kCr = 13, kLf = 10, kEsc = 27, kDel = 127;
// How long the rest of a sequence may take: a terminal sends it in one go,
// and even a slow line delivers a byte well within this.
constexpr long kSequenceGapMilliseconds = 150;

bool IsParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

void CallerKeyDecoder::Ground(std::uint8_t byte, Keys& keys) {
  state_ = State::Ground;
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == kCr) {
    keys.Add(kCr);
    state_ = State::AfterCr;
  } else if (byte == kLf) {
    keys.Add(kCr);
  } else if (byte == kDel) {
    keys.Add(kBackspace);
  } else if (byte >= 0x80 && utf8_) {
    StartUtf8(byte);
  } else {
    keys.Add(byte);
  }
}

void CallerKeyDecoder::StartUtf8(std::uint8_t lead) {
  // C0, C1 and F5-FF never begin a character; a stray continuation byte
  // belongs to none.
  if (lead >= 0xC2 && lead <= 0xDF) {
    utf8Remaining_ = 1;
    utf8Value_ = lead & 0x1F;
    utf8Least_ = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    utf8Remaining_ = 2;
    utf8Value_ = lead & 0x0F;
    utf8Least_ = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    utf8Remaining_ = 3;
    utf8Value_ = lead & 0x07;
    utf8Least_ = 0x10000;
  } else {
    return;
  }
  state_ = State::Utf8;
}

CallerKeyDecoder::Keys CallerKeyDecoder::Feed(std::uint8_t byte) {
  Keys keys;
  switch (state_) {
    case State::Ground:
      Ground(byte, keys);
      break;
    case State::AfterCr:
      if (byte == kLf || byte == 0)
        state_ = State::Ground;  // the second half of CR LF or CR NUL
      else
        Ground(byte, keys);
      break;
    case State::Escape:
      if (byte == '[') {
        state_ = State::ControlSequence;
        firstParameter_ = 0;
        pastFirstParameter_ = false;
        anyByte_ = false;
      } else if (byte == 'O') {
        state_ = State::SingleShift;
      } else {
        keys.Add(kEsc);
        Ground(byte, keys);
      }
      break;
    case State::ControlSequence:
      if (byte == '[' && !anyByte_) {
        state_ = State::LinuxFunctionKey;
      } else if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
        anyByte_ = true;
        if (byte >= '0' && byte <= '9' && !pastFirstParameter_) {
          if (firstParameter_ < 1000) firstParameter_ = firstParameter_ * 10 + (byte - '0');
        } else {
          pastFirstParameter_ = true;
        }
      } else if (IsFinalByte(byte)) {
        state_ = State::Ground;
        if (byte == '~' && firstParameter_ == 3) keys.Add(kBackspace);  // Delete
      } else {
        Ground(byte, keys);  // a control byte breaks the sequence off
      }
      break;
    case State::SingleShift:
      // Some terminals put a modifier digit between O and the final byte.
      if (IsParameterByte(byte)) break;
      [[fallthrough]];
    case State::LinuxFunctionKey:
      if (IsFinalByte(byte))
        state_ = State::Ground;  // the key is complete, and ignored
      else
        Ground(byte, keys);  // a control byte breaks the sequence off
      break;
    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        Ground(byte, keys);  // the broken character is dropped
        break;
      }
      utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
      if (--utf8Remaining_ > 0) break;
      state_ = State::Ground;
      if (utf8Value_ >= utf8Least_ && utf8Value_ <= 0x10FFFF && (utf8Value_ < 0xD800 || utf8Value_ > 0xDFFF)) {
        // Only the upper half: a glyph of the low range would arrive as a
        // control key (an arrow as Ctrl-X).
        const int cp437 = UnicodeToCp437(utf8Value_);
        if (cp437 >= 0x80) keys.Add(static_cast<std::uint8_t>(cp437));
      }
      break;
  }
  return keys;
}

bool CallerKeyDecoder::Waiting() const { return state_ != State::Ground && state_ != State::AfterCr; }

CallerKeyDecoder::Keys CallerKeyDecoder::TimedOut() {
  Keys keys;
  if (state_ == State::Escape) keys.Add(kEsc);
  if (Waiting()) state_ = State::Ground;
  return keys;
}

namespace {

std::optional<std::uint8_t> TakeKeys(const CallerKeyDecoder::Keys& keys) {
  std::deque<std::uint8_t>& queued = Session().callerKeys.queued;
  for (std::uint8_t i = 0; i < keys.count; ++i) queued.push_back(keys.key[i]);
  if (queued.empty()) return std::nullopt;
  const std::uint8_t key = queued.front();
  queued.pop_front();
  return key;
}

}  // namespace

bool WaitForCallerByte(long milliseconds) {
  DoorWaitFor byte;
  byte.callerByte = true;
  byte.milliseconds = milliseconds;
  byte.stop = byte.carrier = true;
  byte.longestLook = static_cast<int>(std::clamp<long>(milliseconds, 1, 1000));
  return DoorWait(byte) == DoorWaitEnd::Ready;
}

std::optional<std::uint8_t> ReadCallerKey() {
  CallerKeyDecoder& decoder = Session().callerKeys.decoder;
  if (!Session().callerKeys.queued.empty()) return TakeKeys({});
  decoder.SetUtf8(CallerCharset() == Charset::Utf8);
  for (;;) {
    while (ComCharReady()) {
      if (auto key = TakeKeys(decoder.Feed(ComReadByte()))) return key;
    }
    if (!decoder.Waiting()) return std::nullopt;
    if (!WaitForCallerByte(kSequenceGapMilliseconds)) return TakeKeys(decoder.TimedOut());
  }
}

// A sequence begun with nothing behind it (the second of two ESCs) is
// decided by ReadCallerKey's short wait, not left until the next byte.
bool CallerKeyWaiting() {
  const CallerKeys& keys = Session().callerKeys;
  return !keys.queued.empty() || keys.decoder.Waiting() || ComCharReady();
}

}  // namespace fm
