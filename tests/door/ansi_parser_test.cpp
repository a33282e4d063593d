// The local ANSI parser alone: which action each byte asks for, the state
// it leaves, and the parameters a sequence hands to the dispatcher.
#include "door/ansi_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fm {
namespace {

using Action = AnsiParser::Action;
using State = AnsiParser::State;

struct ParserCase {
  const char* name;
  std::string input;
  std::vector<Action> actions;  // one per byte
  State end;
  std::string parameters;  // of the last sequence dispatched or begun
};

const ParserCase kCases[] = {
    {"PlainBytesAndControls", "a\r\n\x08", {Action::Show, Action::Show, Action::Show, Action::Show}, State::Ground, ""},
    {"CursorPosition", "\x1b[12;40H", {Action::None, Action::None, Action::None, Action::None, Action::None,
                                       Action::None, Action::None, Action::Dispatch}, State::Ground, "12;40"},
    {"BareFinal", "\x1b[K", {Action::None, Action::None, Action::Dispatch}, State::Ground, ""},
    {"SemicolonRightAfterTheBracketEndsIt", "\x1b[;", {Action::None, Action::None, Action::Dispatch}, State::Ground, ""},
    {"EscEscShowsTheFirstAndWaits", "\x1b\x1b", {Action::None, Action::ShowEscape}, State::Escape, ""},
    {"EscAndAnotherByteShowsBoth", "\x1bX", {Action::None, Action::ShowEscapeAnd}, State::Ground, ""},
    {"UnfinishedSequenceWaits", "\x1b[5;", {Action::None, Action::None, Action::None, Action::None}, State::Parameters, "5;"},
};

class AnsiParserCases : public ::testing::TestWithParam<ParserCase> {};

TEST_P(AnsiParserCases, ActionsStateAndParameters) {
  const ParserCase& c = GetParam();
  AnsiParser parser;
  std::vector<Action> actions;
  for (char byte : c.input) {
    const AnsiParser::Step step = parser.Feed(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(step.byte, static_cast<std::uint8_t>(byte));
    actions.push_back(step.action);
  }
  EXPECT_EQ(actions, c.actions);
  EXPECT_EQ(parser.state(), c.end);
  const auto parameters = parser.Parameters();
  EXPECT_EQ(std::string(parameters.begin(), parameters.end()), c.parameters);
}

INSTANTIATE_TEST_SUITE_P(Bytes, AnsiParserCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParserCase>& test) { return test.param.name; });

// A new sequence starts with empty parameters, and parameters past the
// room are lost while the sequence still ends at its final byte.
TEST(AnsiParser, EachSequenceHasItsOwnParametersAndTheirRoomIsBounded) {
  AnsiParser parser;
  for (char byte : std::string("\x1b[1;2m")) parser.Feed(static_cast<std::uint8_t>(byte));
  for (char byte : std::string("\x1b[7")) parser.Feed(static_cast<std::uint8_t>(byte));
  EXPECT_EQ(std::string(parser.Parameters().begin(), parser.Parameters().end()), "7");

  for (std::size_t i = 0; i < AnsiParser::kParameterCapacity + 50; ++i) parser.Feed('9');
  EXPECT_EQ(parser.Parameters().size(), AnsiParser::kParameterCapacity);
  EXPECT_EQ(parser.Feed('H').action, Action::Dispatch);
  EXPECT_EQ(parser.state(), State::Ground);
}

}  // namespace
}  // namespace fm
