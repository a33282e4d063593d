// The caller's bytes as keys: a terminal's cursor and function keys taken
// whole, every form of Enter and Backspace as one, UTF-8 characters as
// their CP437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace fm {

// Decodes one byte at a time and knows nothing of time: the reader tells it
// when no byte came in time (TimedOut), which makes a lone ESC the ESC key.
class CallerKeyDecoder {
 public:
  enum class State {
    Ground,
    AfterCr,           // a CR was the last key: an LF or NUL after it is part of it
    Escape,            // ESC
    ControlSequence,   // ESC [ parameters intermediates, up to the final byte
    LinuxFunctionKey,  // ESC [ [ and one letter (the Linux console's F1-F5)
    SingleShift,       // ESC O, then the final byte
    Utf8,              // inside a multi-byte character
  };

  // At most two keys come out of one byte: a pending ESC and the byte itself.
  struct Keys {
    std::uint8_t count = 0;
    std::uint8_t key[2] = {0, 0};
    void Add(std::uint8_t k) { key[count++] = k; }
    bool operator==(const Keys&) const = default;
  };

  explicit CallerKeyDecoder(bool utf8 = false) : utf8_(utf8) {}
  void SetUtf8(bool utf8) { utf8_ = utf8; }

  Keys Feed(std::uint8_t byte);
  // True in the middle of a sequence: its next byte should follow soon.
  bool Waiting() const;
  // The next byte did not come: a pending ESC is the ESC key, a sequence cut
  // short is dropped.
  Keys TimedOut();
  State state() const { return state_; }

 private:
  void Ground(std::uint8_t byte, Keys& keys);
  void StartUtf8(std::uint8_t lead);

  bool utf8_;
  State state_ = State::Ground;
  // ESC [ sequences: the first parameter (3 with the final ~ is the Delete
  // key, whatever modifier follows), and whether any byte came after "[".
  int firstParameter_ = 0;
  bool pastFirstParameter_ = false;
  bool anyByte_ = false;
  // UTF-8: continuation bytes still due, the value so far and its least
  // value for the length (anything lower is an overlong form).
  int utf8Remaining_ = 0;
  char32_t utf8Value_ = 0;
  char32_t utf8Least_ = 0;
};

// The next key from the caller's line, decoded as above for the caller's
// character set; waits up to about 150 ms for the rest of a sequence that
// has begun. Nothing when the bytes waiting made no key (a cursor key, a
// part of a character).
std::optional<std::uint8_t> ReadCallerKey();
// Waits up to `milliseconds` for a byte from the caller; false when none
// came, the carrier is gone or a stop was requested.
bool WaitForCallerByte(long milliseconds);
// A byte from the caller, a key decoded earlier (the second of two) or a
// sequence begun is waiting: ReadCallerKey will not block for long.
bool CallerKeyWaiting();

// What the key reader keeps for the call (in the door's session): the
// decoder and the keys decoded but not yet taken.
struct CallerKeys {
  CallerKeyDecoder decoder;
  std::deque<std::uint8_t> queued;
};

}  // namespace fm
