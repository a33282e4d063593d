#include "door/ansi_parser.h"

namespace fm {

namespace {

using State = AnsiParser::State;
using Action = AnsiParser::Action;

constexpr std::uint8_t kEsc = 27;

}  // namespace

AnsiParser::Step AnsiParser::Feed(std::uint8_t byte) {
  auto to = [&](State next, Action action) {
    state_ = next;
    return Step{action, byte};
  };
  auto collect = [&] {
    if (length_ < kParameterCapacity) parameters_[length_++] = byte;
    return to(State::Parameters, Action::None);
  };
  const bool digit = byte >= '0' && byte <= '9';
  switch (state_) {
    case State::Ground:
      return byte == kEsc ? to(State::Escape, Action::None) : to(State::Ground, Action::Show);
    case State::Escape:
      if (byte == '[') {
        length_ = 0;  // a new sequence begins
        return to(State::Bracket, Action::None);
      }
      // A new ESC may begin one.
      return byte == kEsc ? to(State::Escape, Action::ShowEscape) : to(State::Ground, Action::ShowEscapeAnd);
    case State::Bracket:
      // A ";" right after the bracket ends the sequence like any other byte.
      return digit ? collect() : to(State::Ground, Action::Dispatch);
    case State::Parameters:
      return digit || byte == ';' ? collect() : to(State::Ground, Action::Dispatch);
  }
  return Step{};
}

AnsiParser::WholeSequence AnsiParser::SequenceAtFront(std::string_view text) {
  if (text.size() < 3 || text[0] != static_cast<char>(kEsc) || text[1] != '[') return {};
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t end = 2;
  if (digit(text[2])) {
    while (end < text.size() && (digit(text[end]) || text[end] == ';')) ++end;
    if (end == text.size() || end - 2 > kParameterCapacity) return {};
  }
  return {end + 1, text.substr(2, end - 2), static_cast<std::uint8_t>(text[end])};
}

}  // namespace fm
