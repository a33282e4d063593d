#include "web/web_session.h"

#include "accounts/web_accounts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fm::web {
namespace {

const std::string kBad(kBadNameMessage);
const std::string kNone(kNoNameMessage);

TEST(VisitorName, CheckedAsTyped) {
  const std::pair<const char*, NameCheck> cases[] = {
      {"Alice", {"Alice", ""}},
      {"  Bob  ", {"Bob", ""}},                      // trimmed
      {"Ann   Lee", {"Ann Lee", ""}},                // one blank inside
      {"O'Hara-Smith_2.,!?", {"O'Hara-Smith_2.,!?", ""}},
      {"123456789012345678901234567890", {"123456789012345678901234567890", ""}},
      {"1234567890123456789012345678901", {"", kBad}},  // 31
      {"", {"", kNone}},
      {"   ", {"", kNone}},
      {"Bob\r\nSYSOP", {"", kBad}},  // a line end would forge drop-file lines
      {"J\xC3\xBCrgen", {"", kBad}},  // only ASCII letters
      {"<script>", {"", kBad}},
      {"a/b", {"", kBad}},
      {"Tab\tTab", {"", kBad}},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(CheckVisitorName(typed), expected) << typed;
  EXPECT_EQ(CheckVisitorName(std::string("Bob\0x", 5)), (NameCheck{"", kBad}));
}

TEST(LoginMessage, NameAndPasswordFromTheFirstLine) {
  const std::string badLogin(accounts::kBadLoginMessage);
  const std::string badPassword(accounts::kBadPasswordMessage);
  struct Case {
    std::string line;
    std::string name, password, problem;
  };
  const Case cases[] = {
      {R"({"name":"Ann  Lee ","password":"correct horse"})", "Ann Lee", "correct horse", ""},
      {R"({"password":"12345678","name":"Bob"})", "Bob", "12345678", ""},
      {R"({"name":"Bob","password":"\u00e9t\u00e9 \"quoted\" \\ ok"})", "Bob", "\xC3\xA9t\xC3\xA9 \"quoted\" \\ ok", ""},
      {R"({"name":"Bob","password":"1234567"})", "", "", badPassword},  // too short
      {R"({"name":"Bob","password":")" + std::string(129, 'x') + R"("})", "", "", badPassword},
      {R"({"name":"Bob\r\nX","password":"12345678"})", "", "", kBad},
      {R"({"name":"","password":"12345678"})", "", "", kNone},
      {R"({"name":"Bob"})", "", "", badLogin},
      {R"({"name":7,"password":"12345678"})", "", "", badLogin},
      {R"({"name":"Bob","password":12345678})", "", "", badLogin},
      {R"(["Bob","12345678"])", "", "", badLogin},
      {R"({"name":"Bob","password":"12345678")", "", "", badLogin},  // cut short
      {"", "", "", badLogin},
      {"\x16\x03\x01", "", "", badLogin},
      {R"({"name":"Bob","password":"12345678","pad":")" + std::string(1100, ' ') + R"("})", "", "", badLogin},
  };
  for (const Case& c : cases) {
    const LoginRequest request = ParseLoginMessage(c.line);
    EXPECT_EQ(request.name, c.name) << c.line;
    EXPECT_EQ(request.password, c.password) << c.line;
    EXPECT_EQ(request.problem, c.problem) << c.line;
  }
}

struct NodeCase {
  int nodes;
  std::set<int> busy;
  std::optional<int> expected;
};

TEST(NodeSlot, TheFirstFreeNodeUpToTheLimit) {
  const NodeCase cases[] = {
      {8, {}, 1},
      {8, {1}, 2},
      {8, {1, 2, 3}, 4},
      {8, {2, 3}, 1},
      {8, {1, 2, 3, 4, 5, 6, 7}, 8},
      {8, {1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
      {2, {1, 2}, std::nullopt},
      {2, {1, 2, 3}, std::nullopt},
      {2, {1}, 2},
      {1, {}, 1},
      {1, {1}, std::nullopt},
      {3, {1, 2}, 3},
  };
  for (const NodeCase& c : cases) {
    std::vector<int> tried;
    const std::optional<int> node = ChooseNode(c.nodes, [&](int n) {
      tried.push_back(n);
      return !c.busy.contains(n);
    });
    EXPECT_EQ(node, c.expected) << c.nodes << " nodes";
    // Nodes are tried in order and never beyond the limit or the one taken.
    const int last = node ? *node : c.nodes;
    std::vector<int> expectedTries;
    for (int n = 1; n <= last; ++n) expectedTries.push_back(n);
    EXPECT_EQ(tried, expectedTries);
  }
}

TEST(SessionArguments, Table) {
  struct Case {
    std::vector<std::string> args;
    std::optional<SessionSettings> expected;
  };
  const Case cases[] = {
      {{"--dir", "/srv/web"}, SessionSettings{"/srv/web", 8, "", 3}},
      {{"--dir=/srv/web", "--nodes=3"}, SessionSettings{"/srv/web", 3, "", 3}},
      {{"--nodes", "99", "--door", "/opt/fm/flintmarlin", "--dir", "w"}, SessionSettings{"w", 99, "/opt/fm/flintmarlin", 3}},
      {{"--dir", "w", "--nodes", "1", "--accounts-per-day=0"}, SessionSettings{"w", 1, "", 0}},
      {{"--dir", "w", "--accounts-per-day", "50"}, SessionSettings{"w", 8, "", 50}},
      {{"--dir", "w", "--accounts-per-day", "-1"}, std::nullopt},
      {{"--dir", "w", "--accounts-per-day", "many"}, std::nullopt},
      {{}, std::nullopt},
      {{"--nodes", "4"}, std::nullopt},
      {{"--dir"}, std::nullopt},
      {{"--dir="}, std::nullopt},
      {{"--dir", "w", "--nodes", "0"}, std::nullopt},
      {{"--dir", "w", "--nodes", "100"}, std::nullopt},
      {{"--dir", "w", "--nodes", "4x"}, std::nullopt},
      {{"--dir", "w", "--nodes", "-2"}, std::nullopt},
      {{"--dir", "w", "--verbose"}, std::nullopt},
      {{"w"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedArguments parsed = ParseSessionArguments(c.args);
    EXPECT_EQ(parsed.settings, c.expected) << testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error.empty(), c.expected.has_value()) << parsed.error;
  }
}

TEST(NodeFiles, TheDropFileNamesTheVisitorOnStandardIo) {
  EXPECT_EQ(Door32SysText("Ann Lee", 3),
            "0\r\n-1\r\n38400\r\nFlintMARLIN on the web\r\n0\r\nAnn Lee\r\nAnn Lee\r\n-1\r\n60\r\n1\r\n3\r\n");
  EXPECT_EQ(DoorConfigText("/srv/web/nodes/3", 3), "DOOR32\r\n/srv/web/nodes/3\r\nSTDIO\r\nFlintMARLIN web node 3\r\n0\r\n");
  std::vector<std::string> expected{"/srv/web/nodes/3/door.cfg"};
  expected.insert(expected.end(), kDoorOptions.begin(), kDoorOptions.end());
  EXPECT_EQ(DoorArguments("/srv/web/nodes/3/door.cfg"), expected);
}

}  // namespace
}  // namespace fm::web
