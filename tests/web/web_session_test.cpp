#include "web/web_session.h"

#include "accounts/web_accounts.h"
#include "door/wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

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

// What the server sends the checker: the visitor's fields as they came,
// with the request's number and the visitor's address.
std::string Request(const std::string& fields) {
  return R"({"id":7,"address":"192.0.2.1")" + std::string(fields.empty() ? "" : ",") + fields + "}";
}

TEST(LoginRequest, NameAndPasswordFromTheVisitorsMessage) {
  const std::string badLogin(accounts::kBadLoginMessage);
  const std::string badPassword(accounts::kBadPasswordMessage);
  struct Case {
    std::string fields;
    std::string name, password, problem;
  };
  const Case cases[] = {
      {R"("name":"Ann  Lee ","password":"correct horse")", "Ann Lee", "correct horse", ""},
      {R"("password":"12345678","name":"Bob")", "Bob", "12345678", ""},
      {R"("name":"Bob","password":"\u00e9t\u00e9 \"quoted\" \\ ok")", "Bob", "\xC3\xA9t\xC3\xA9 \"quoted\" \\ ok", ""},
      {R"("name":"Bob","password":"1234567")", "", "", badPassword},  // too short
      {R"("name":"Bob","password":")" + std::string(129, 'x') + R"(")", "", "", badPassword},
      {R"("name":"Bob\r\nX","password":"12345678")", "", "", kBad},
      {R"("name":"","password":"12345678")", "", "", kNone},
      {R"("name":"Bob")", "", "", badLogin},
      {"", "", "", badLogin},  // the visitor's message was no JSON object
      {R"("name":7,"password":"12345678")", "", "", badLogin},
      {R"("name":"Bob","password":12345678)", "", "", badLogin},
      {R"("name":["Bob"],"password":"12345678")", "", "", badLogin},
      {R"("name":"Bob","password":null)", "", "", badLogin},
  };
  for (const Case& c : cases) {
    const CheckRequest request = ParseCheckRequest(Request(c.fields));
    ASSERT_EQ(request.id, std::optional<std::uint64_t>(7)) << c.fields;
    EXPECT_EQ(request.address, "192.0.2.1");
    EXPECT_EQ(request.login.name, c.name) << c.fields;
    EXPECT_EQ(request.login.password, c.password) << c.fields;
    EXPECT_EQ(request.login.problem, c.problem) << c.fields;
  }
}

// A free name is claimed only by a login that says "newPlayer": true; a
// new password must be a password.
TEST(LoginRequest, ANewPlayerAndANewPassword) {
  const std::string badPassword(accounts::kBadPasswordMessage);
  struct Case {
    std::string fields;
    bool mayClaim;
    std::string newPassword, problem;
  };
  const Case cases[] = {
      {R"("name":"Bob","password":"12345678")", false, "", ""},
      {R"("name":"Bob","password":"12345678","newPlayer":true)", true, "", ""},
      {R"("name":"Bob","password":"12345678","newPlayer":"true")", false, "", ""},
      {R"("name":"Bob","password":"12345678","newPlayer":1)", false, "", ""},
      {R"("name":"Bob","password":"12345678","newPassword":"87654321")", false, "87654321", ""},
      {R"("name":"Bob","password":"12345678","newPassword":"short")", false, "", badPassword},
      {R"("name":"Bob","password":"12345678","newPassword":"")", false, "", badPassword},
      {R"("name":"Bob","password":"12345678","newPassword":12345678)", false, "", badPassword},
  };
  for (const Case& c : cases) {
    const CheckRequest request = ParseCheckRequest(Request(c.fields));
    EXPECT_EQ(request.login.problem, c.problem) << c.fields;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(request.login.wish.mayClaim, c.mayClaim) << c.fields;
    EXPECT_EQ(request.login.wish.newPassword, c.newPassword) << c.fields;
  }
  CheckAnswer asked{8, false, "Bobb", accounts::NewNameMessage("Bobb"), true};
  asked.newName = true;
  EXPECT_EQ(nlohmann::json::parse(CheckAnswerLine(asked))["result"], "new");
}

// The tag survives whatever the board's name: the name is cut to make
// room, and the board's name is held to the visitors' characters.
TEST(BoardCallerName, TheTagAlwaysFitsAndNoTwoBoardsShareAName) {
  struct Case {
    std::string typed, tag;
    NameCheck expected;
  };
  const std::string thirty(30, 'x');
  const Case cases[] = {
      {"Ann Lee", "GOLD", {"Ann Lee@GOLD", ""}},
      {"  Ann   Lee ", "GOLD", {"Ann Lee@GOLD", ""}},
      {thirty, "GOLD", {std::string(25, 'x') + "@GOLD", ""}},
      {thirty, "ABCDEFGH", {std::string(21, 'x') + "@ABCDEFGH", ""}},
      {std::string(20, 'a') + " b", "ABCDEFGH", {std::string(20, 'a') + "@ABCDEFGH", ""}},  // no blank before @
      {"Ann@Lee", "GOLD", {"", std::string(kBoardNameMessage)}},
      {"Jérôme", "GOLD", {"", std::string(kBoardNameMessage)}},
      {"   ", "GOLD", {"", std::string(kNoNameMessage)}},
  };
  for (const Case& c : cases) {
    const NameCheck check = BoardCallerName(c.typed, c.tag);
    EXPECT_EQ(check, c.expected) << c.typed;
    EXPECT_LE(check.name.size(), kLongestName);
    // A board's caller is no visitor: the web's name rule refuses the name.
    if (check.accepted()) {
      EXPECT_FALSE(CheckVisitorName(check.name).accepted()) << check.name;
    }
  }
  EXPECT_NE(BoardCallerName("Ann", "GOLD").name, BoardCallerName("Ann", "DOOR").name);
}

// A board's secret goes to the checker as its own kind of request.
TEST(LoginRequest, ABoardsSecret) {
  const CheckRequest good = ParseCheckRequest(R"({"id":5,"board":"gold","secret":"s3cret!!","address":"192.0.2.9"})");
  ASSERT_TRUE(good.id.has_value());
  EXPECT_TRUE(good.login.accepted());
  EXPECT_EQ(good.board, "GOLD");
  EXPECT_EQ(good.login.password, "s3cret!!");
  EXPECT_EQ(good.address, "192.0.2.9");
  for (const std::string& line : std::vector<std::string>{R"({"id":5,"board":"no such!","secret":"x"})", R"({"id":5,"board":"GOLD"})",
                                 R"({"id":5,"board":"GOLD","secret":""})", R"({"id":5,"board":7,"secret":"x"})",
                                 R"({"id":5,"board":"GOLD","secret":")" + std::string(200, 'x') + R"("})"}) {
    const CheckRequest bad = ParseCheckRequest(line);
    ASSERT_TRUE(bad.id.has_value()) << line;
    EXPECT_EQ(bad.login.problem, kNotLinkedMessage) << line;
    EXPECT_EQ(bad.board, "") << line;
  }
}

TEST(LoginRequest, ALineThatIsNoRequestGetsNoAnswer) {
  const std::string lines[] = {
      "",
      "not json",
      R"(["Bob","12345678"])",
      R"({"name":"Bob","password":"12345678"})",  // no number
      R"({"id":-1,"name":"Bob","password":"12345678"})",
      R"({"id":"7","name":"Bob","password":"12345678"})",
      R"({"id":1.5,"name":"Bob","password":"12345678"})",
      R"({"id":7,"name":"Bob","password":"12345678")",  // cut short
      "\x16\x03\x01",
      R"({"id":7,"name":"Bob","password":"12345678","pad":")" + std::string(kLongestCheckRequest, ' ') + R"("})",
  };
  for (const std::string& line : lines) EXPECT_FALSE(ParseCheckRequest(line).id.has_value()) << line;
  // Without an address the visitor is still counted, as one unknown.
  EXPECT_EQ(ParseCheckRequest(R"({"id":3,"name":"Bob","password":"12345678"})").address, "unknown");
}

TEST(LoginRequest, TheAnswerIsOneLineTheServerReads) {
  const nlohmann::json play = nlohmann::json::parse(CheckAnswerLine({12, true, "Ann Lee", "", false}));
  EXPECT_EQ(play, (nlohmann::json{{"id", 12}, {"result", "play"}, {"name", "Ann Lee"}, {"message", ""}, {"pause", false}}));
  const std::string refused = CheckAnswerLine({13, false, "", "No such name \"x\"\n\xff", true});
  ASSERT_EQ(refused.find('\n'), refused.size() - 1) << refused;
  const nlohmann::json parsed = nlohmann::json::parse(refused);
  EXPECT_EQ(parsed["result"], "refused");
  EXPECT_EQ(parsed["pause"], true);
  EXPECT_EQ(parsed["message"].get<std::string>().substr(0, 15), "No such name \"x");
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
  const auto call = [](std::string dir, int nodes, std::string door, std::string name) {
    return SessionSettings{dir, nodes, door, name, false, kDefaultClaimsPerDay, ""};
  };
  const auto checker = [](std::string dir, int claims) { return SessionSettings{dir, kDefaultNodes, "", "", true, claims, ""}; };
  const auto boardCall = [&](std::string name, std::string tag) {
    SessionSettings settings = call("w", 8, "", name);
    settings.board = tag;
    return settings;
  };
  const Case cases[] = {
      {{"--dir", "/srv/web", "--name", "Ann Lee"}, call("/srv/web", 8, "", "Ann Lee")},
      {{"--dir=/srv/web", "--nodes=3", "--name=Bob"}, call("/srv/web", 3, "", "Bob")},
      {{"--nodes", "99", "--door", "/opt/fm/flintmarlin", "--dir", "w", "--name=--dir"},
       call("w", 99, "/opt/fm/flintmarlin", "--dir")},
      {{"--dir", "w"}, std::nullopt},                         // no name
      {{"--dir", "w", "--name", " Bob"}, std::nullopt},       // not as the name rule gives it
      {{"--dir", "w", "--name", "Ann  Lee"}, std::nullopt},
      {{"--dir", "w", "--name", "Bob\r\nX"}, std::nullopt},
      {{"--dir", "w", "--name", ""}, std::nullopt},
      {{"--dir", "w", "--name", "Bob", "--accounts-per-day=3"}, std::nullopt},
      // A board's name for its caller is the board's, made one at the start.
      {{"--dir", "w", "--board", "gold", "--name", " Ann  Lee"}, boardCall(" Ann  Lee", "GOLD")},
      {{"--dir", "w", "--board=GOLD", "--name=Bob"}, boardCall("Bob", "GOLD")},
      {{"--dir", "w", "--board", "GO LD", "--name", "Bob"}, std::nullopt},
      {{"--dir", "w", "--board", "GOLD"}, std::nullopt},
      {{"--check-logins", "--dir", "w", "--board", "GOLD"}, std::nullopt},
      {{"--check-logins", "--dir", "w"}, checker("w", 3)},
      {{"--dir", "w", "--check-logins", "--accounts-per-day=0"}, checker("w", 0)},
      {{"--check-logins", "--dir", "w", "--accounts-per-day", "50"}, checker("w", 50)},
      {{"--check-logins", "--dir", "w", "--accounts-per-day", "-1"}, std::nullopt},
      {{"--check-logins", "--dir", "w", "--accounts-per-day", "many"}, std::nullopt},
      {{"--check-logins", "--dir", "w", "--name", "Bob"}, std::nullopt},
      {{"--check-logins", "--dir", "w", "--nodes", "2"}, std::nullopt},
      {{"--check-logins"}, std::nullopt},
      {{}, std::nullopt},
      {{"--nodes", "4", "--name", "Bob"}, std::nullopt},
      {{"--dir"}, std::nullopt},
      {{"--dir=", "--name=Bob"}, std::nullopt},
      {{"--dir", "w", "--name=Bob", "--nodes", "0"}, std::nullopt},
      {{"--dir", "w", "--name=Bob", "--nodes", "100"}, std::nullopt},
      {{"--dir", "w", "--name=Bob", "--nodes", "4x"}, std::nullopt},
      {{"--dir", "w", "--name=Bob", "--nodes", "-2"}, std::nullopt},
      {{"--dir", "w", "--name=Bob", "--verbose"}, std::nullopt},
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
  // A board's caller's terminal is asked what it shows.
  EXPECT_EQ(DoorArguments("/srv/web/nodes/3/door.cfg", true),
            (std::vector<std::string>{"/srv/web/nodes/3/door.cfg", "--charset=auto"}));
}

// The web server keeps its own copy of two of the door's facts, for the
// moments with no door: its backstop idle limit and the refusal when no
// door can start. They must say what the door says.
TEST(WebServerFacts, TheServersLimitsAreTheDoors) {
  std::ifstream file(FM_SOURCE_DIR "/web/server/limits.js");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::smatch idle, cannotStart;
  ASSERT_TRUE(std::regex_search(text, idle, std::regex(R"(const kDoorIdleSeconds = (\d+);)")));
  EXPECT_EQ(std::stol(idle[1]), fm::kIdleLimitSeconds);
  ASSERT_TRUE(std::regex_search(text, cannotStart, std::regex(R"rx(cannotStart: "([^"]*)")rx")));
  EXPECT_EQ(cannotStart[1].str(), kCannotStartMessage);
}

}  // namespace
}  // namespace fm::web

