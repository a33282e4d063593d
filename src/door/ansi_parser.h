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
