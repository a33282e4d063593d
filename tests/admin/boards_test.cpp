// The tool's boards command and the boards file's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/password_hash.h"
#include "admin/commands.h"
#include "support/data_dir.h"
#include "support/tool_run.h"

namespace fm {
namespace {

using nlohmann::json;
using test::RunTool;

class Boards : public ::testing::Test {
 protected:
  // The tool as a sysop runs it with `secret` on standard input.
  test::ToolRun Admin(const std::vector<std::string>& args, const std::string& secret = "") {
    std::istringstream in(secret);
    admin::SetSecretInput(&in);
    test::ToolRun run = RunTool(args);
    admin::SetSecretInput(nullptr);
    return run;
  }
  test::TempDataDir dir;
};

// What `normal` makes of each typed text: nullptr where it refuses it.
struct Case {
  const char* typed;
  const char* normal;
};
void ExpectNormal(std::optional<std::string> (*normal)(std::string_view), std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::optional<std::string> got = normal(c.typed);
    if (c.normal == nullptr) {
      EXPECT_FALSE(got) << c.typed << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(refused)"), c.normal) << c.typed;
    }
  }
}

TEST(BoardRules, TagsAreShortLettersAndDigitsInCapitals) {
  ExpectNormal(accounts::NormalTag, {{"gold", "GOLD"}, {"A1", "A1"}, {"12345678", "12345678"}, {"123456789", nullptr},
                                     {"", nullptr}, {"GO LD", nullptr}, {"[GOLD]", nullptr}, {"go@ld", nullptr},
                                     {"g\xc3\xa9", nullptr}, {"../x", nullptr}});
}

TEST(BoardRules, AddressesHaveOneSpelling) {
  ExpectNormal(accounts::NormalAddress,
               {{"192.0.2.7", "192.0.2.7"}, {"2001:DB8:0:0::7", "2001:db8::7"}, {"::ffff:192.0.2.7", "192.0.2.7"},
                {"::1", "::1"}, {"192.0.2", nullptr}, {"192.0.2.256", nullptr}, {"example.org", nullptr},
                {"192.0.2.7/24", nullptr}, {"", nullptr}, {"1.2.3.4 ", nullptr}});
}

TEST(BoardRules, ADamagedFileIsNamedNotTrusted) {
  for (const char* text : {"[]", "{\"version\": 2, \"boards\": []}", "{\"version\": 1}",
                           "{\"version\": 1, \"boards\": [{\"tag\": \"bad tag\", \"addresses\": [\"192.0.2.7\"]}]}",
                           "{\"version\": 1, \"boards\": [{\"tag\": \"A\", \"addresses\": [\"nowhere\"]}]}",
                           "{\"version\": 1, \"boards\": [{\"tag\": \"A\", \"addresses\": []}]}",
                           "{\"version\": 1, \"boards\": [{\"tag\": \"A\", \"addresses\": [\"192.0.2.7\"]},"
                           " {\"tag\": \"a\", \"addresses\": [\"192.0.2.8\"]}]}"}) {
    EXPECT_NE(accounts::ParseBoards(text).problem, "") << text;
  }
  accounts::Boards boards{{{"GOLD", {"192.0.2.7", "2001:db8::7"}, "$argon2id$x", 1766620800}, {"B2", {}, "$argon2id$y", 5}}};
  const accounts::BoardsRead again = accounts::ParseBoards(accounts::BoardsText(boards));
  EXPECT_EQ(again.problem, "");
  EXPECT_EQ(again.boards, boards);
}

TEST_F(Boards, AddedListedAndRemoved) {
  ASSERT_EQ(Admin({"boards", "list"}).out, "No linked boards in linked-boards.json.\n");
  const test::ToolRun add =
      Admin({"boards", "add", "gold", "--address", "192.0.2.7", "--address", "2001:DB8::7", "--json"});
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(json::parse(add.out)["tag"], "GOLD");
  ASSERT_EQ(Admin({"boards", "add", "B2", "--secret"}, "a long secret\n").code, 0);

  const json list = json::parse(Admin({"boards", "list", "--json"}).out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["addresses"], json({"192.0.2.7", "2001:db8::7"}));
  EXPECT_EQ(list[0]["secret"], false);
  EXPECT_EQ(list[1]["addresses"], json::array());
  EXPECT_EQ(list[1]["secret"], true);
  EXPECT_NE(Admin({"boards", "list"}).out.find("B2"), std::string::npos);

  // The secret is kept only as its hash, in a file its owner alone reads.
  const accounts::LoadedBoards loaded = accounts::ReadBoardsFile(".");
  ASSERT_EQ(loaded.problem, "");
  const accounts::Board* b2 = accounts::FindBoard(loaded.boards, "b2");
  ASSERT_NE(b2, nullptr);
  EXPECT_TRUE(accounts::PasswordMatches(b2->secret, "a long secret"));
  std::ifstream file("linked-boards.json");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("a long secret"), std::string::npos);
  EXPECT_EQ(std::filesystem::status("linked-boards.json").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  EXPECT_EQ(Admin({"boards", "add", "GOLD", "--address", "192.0.2.9"}).code, 1);  // tagged already
  EXPECT_EQ(Admin({"boards", "remove", "gold"}).code, 0);
  EXPECT_EQ(Admin({"boards", "remove", "gold"}).code, 1);
  EXPECT_EQ(json::parse(Admin({"boards", "list", "--json"}).out).size(), 1u);
}

TEST_F(Boards, RefusalsChangeNothing) {
  for (const auto& [args, secret] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"boards"}, ""},
           {{"boards", "rename", "A"}, ""},
           {{"boards", "add"}, ""},
           {{"boards", "add", "A"}, ""},  // neither an address nor a secret
           {{"boards", "add", "A", "--address"}, ""},
           {{"boards", "add", "A", "--address", "example.org"}, ""},
           {{"boards", "add", "TOOLONGTAG", "--address", "192.0.2.7"}, ""},
           {{"boards", "add", "A", "B", "--address", "192.0.2.7"}, ""},
           {{"boards", "add", "A", "--secret"}, ""},         // no line on standard input
           {{"boards", "add", "A", "--secret"}, "short\n"},  // under eight characters
           {{"boards", "remove"}, ""},
           {{"boards", "list", "x"}, ""}}) {
    const test::ToolRun run = Admin(args, secret);
    EXPECT_EQ(run.code, 2) << args.back() << ": " << run.out;
    EXPECT_NE(run.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists("linked-boards.json"));
}

TEST_F(Boards, ADamagedFileIsNeverWrittenOver) {
  { std::ofstream("linked-boards.json") << "{\"version\": 1, \"boards\": [{\"tag\": \"A\"}]}"; }
  EXPECT_EQ(Admin({"boards", "list"}).code, 1);
  EXPECT_EQ(Admin({"boards", "add", "B", "--address", "192.0.2.7"}).code, 1);
  std::ifstream file("linked-boards.json");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\"version\": 1, \"boards\": [{\"tag\": \"A\"}]}");
}

}  // namespace
}  // namespace fm
