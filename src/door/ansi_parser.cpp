#include "door/ansi_parser.h"

namespace fm {

namespace {

using State = AnsiParser::State;
using Action = AnsiParser::Action;

constexpr std::uint8_t kEsc = 27;

// One row of a state's table: the bytes from `first` to `last` do `action`,
// are added to the parameters when `collect`, and lead to `next`. The first
// row that holds the byte applies.
struct Transition {
  std::uint8_t first, last;
  Action action;
  bool collect;
  State next;
};

constexpr Transition kGround[] = {
    {kEsc, kEsc, Action::None, false, State::Escape},
    {0, 255, Action::Show, false, State::Ground},
};
constexpr Transition kEscape[] = {
    {'[', '[', Action::None, false, State::Bracket},
    {kEsc, kEsc, Action::ShowEscape, false, State::Escape},  // the new ESC may begin one
    {0, 255, Action::ShowEscapeAnd, false, State::Ground},
};
// A ";" right after the bracket ends the sequence like any other byte.
constexpr Transition kBracket[] = {
    {'0', '9', Action::None, true, State::Parameters},
    {0, 255, Action::Dispatch, false, State::Ground},
};
constexpr Transition kParameters[] = {
    {'0', '9', Action::None, true, State::Parameters},
    {';', ';', Action::None, true, State::Parameters},
    {0, 255, Action::Dispatch, false, State::Ground},
};

std::span<const Transition> TableOf(State state) {
  switch (state) {
    case State::Ground: return kGround;
    case State::Escape: return kEscape;
    case State::Bracket: return kBracket;
    case State::Parameters: return kParameters;
  }
  return kGround;
}

}  // namespace

AnsiParser::Step AnsiParser::Feed(std::uint8_t byte) {
  for (const Transition& t : TableOf(state_)) {
    if (byte < t.first || byte > t.last) continue;
    if (t.next == State::Bracket) length_ = 0;  // a new sequence begins
    if (t.collect && length_ < kParameterCapacity) parameters_[length_++] = byte;
    state_ = t.next;
    return Step{t.action, byte};
  }
  return Step{};  // every table ends with a row for all bytes
}

}  // namespace fm
