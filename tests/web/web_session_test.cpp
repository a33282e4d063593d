#include "web/web_session.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fm::web {
namespace {

const std::string kBad(kBadNameMessage);
const std::string kNone(kNoNameMessage);

struct NameCase {
  const char* query;
  NameCheck expected;
};

TEST(VisitorName, FromTheQueryString) {
  const NameCase cases[] = {
      {"name=Alice", {"Alice", ""}},
      {"name=Ann+Lee", {"Ann Lee", ""}},
      {"name=Ann%20Lee", {"Ann Lee", ""}},
      {"x=1&name=Bob&y=2", {"Bob", ""}},
      {"name=%20%20Bob%20%20", {"Bob", ""}},          // trimmed
      {"name=Ann+++Lee", {"Ann Lee", ""}},            // one blank inside
      {"name=O'Hara-Smith_2.,!?", {"O'Hara-Smith_2.,!?", ""}},
      {"name=123456789012345678901234567890", {"123456789012345678901234567890", ""}},
      {"name=+123456789012345678901234567890+", {"123456789012345678901234567890", ""}},
      {"name=1234567890123456789012345678901", {"", kBad}},  // 31
      {"name=", {"", kNone}},
      {"name=+++", {"", kNone}},
      {"name", {"", kNone}},
      {"", {"", kNone}},
      {"nam=Bob", {"", kNone}},
      {"username=Bob", {"", kNone}},
      {"name=Bob%0D%0ASYSOP", {"", kBad}},     // a line end would forge drop-file lines
      {"name=Bob%00", {"", kBad}},
      {"name=Bo%2", {"", kBad}},               // badly encoded
      {"name=Bo%zz", {"", kBad}},
      {"name=J%C3%BCrgen", {"", kBad}},        // only ASCII letters
      {"name=%3Cscript%3E", {"", kBad}},
      {"name=a/b", {"", kBad}},
      {"name=a%5Cb", {"", kBad}},
      {"name=Tab%09Tab", {"", kBad}},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(VisitorNameFromQuery(c.query), c.expected) << c.query;
  }
}

TEST(VisitorName, FirstNameInTheQueryCounts) {
  EXPECT_EQ(QueryValue("name=A&name=B", "name"), std::optional<std::string>("A"));
  EXPECT_EQ(QueryValue("a=1", "name"), std::nullopt);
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
      {{"--dir", "/srv/web"}, SessionSettings{"/srv/web", 8, ""}},
      {{"--dir=/srv/web", "--nodes=3"}, SessionSettings{"/srv/web", 3, ""}},
      {{"--nodes", "99", "--door", "/opt/fm/flintmarlin", "--dir", "w"}, SessionSettings{"w", 99, "/opt/fm/flintmarlin"}},
      {{"--dir", "w", "--nodes", "1"}, SessionSettings{"w", 1, ""}},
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
