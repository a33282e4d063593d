// The local console's ANSI parser: the bytes the door shows, one at a time,
// turned into what the console is to do with them. It knows nothing of the
// console; output.cpp carries the actions out.
//
// The sequences it knows are ESC "[" with decimal parameters separated by
// ";" and one final byte. An ESC not followed by "[" is shown as a
// character, as is the byte after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fm {

class AnsiParser {
 public:
  enum class State {
    Ground,      // plain text
    Escape,      // after ESC
    Bracket,     // after ESC "["
    Parameters,  // after ESC "[" and a digit: digits and ";"
  };

  // What one byte asks of the console.
  enum class Action {
    None,          // the byte is part of a sequence begun
    Show,          // a plain byte: a character or a control
    ShowEscape,    // the ESC before was no sequence: show it as a character
    ShowEscapeAnd, // ... and the byte after it, as a character too
    Dispatch,      // a sequence has ended with this final byte
  };

  struct Step {
    Action action = Action::None;
    std::uint8_t byte = 0;
    bool operator==(const Step&) const = default;
  };

  // Room for the parameters; a byte that finds it full is lost.
  static constexpr std::size_t kParameterCapacity = 253;

  Step Feed(std::uint8_t byte);

  // A sequence begun and ended at the front of `text`, as Feed takes it
  // from Ground: its length in bytes, with its parameters and final byte,
  // or 0 when Feed would take it otherwise (the text ends inside it, an
  // ESC not followed by "[", parameters longer than the room).
  struct WholeSequence {
    std::size_t length = 0;
    std::string_view parameters;
    std::uint8_t final = 0;
  };
  static WholeSequence SequenceAtFront(std::string_view text);
  State state() const { return state_; }
  // The parameters of the sequence just dispatched (or being collected):
  // what stands between ESC "[" and the final byte.
  std::span<const std::uint8_t> Parameters() const { return {parameters_.data(), length_}; }

 private:
  State state_ = State::Ground;
  std::array<std::uint8_t, kParameterCapacity> parameters_{};
  std::size_t length_ = 0;
};

}  // namespace fm
