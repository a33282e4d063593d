// The tool's league commands as a sysop types them: init and its refusals,
// the key pair and the exchange of public keys, and what every league
// command says on a board that is in no league.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "datafiles/datafiles.h"
#include "league/league_config.h"
#include "support/data_dir.h"
#include "support/door_test.h"
#include "support/tool_run.h"

namespace fm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::ToolRun;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LeagueAdminTest : public test::DoorTest {
 protected:
  ToolRun Admin(std::vector<std::string> args) {
    return test::RunTool(args);
  }

  static std::vector<std::string> HubInit() {
    return {"league", "init", "--role", "hub", "--league", "L1", "--tag", "HUB", "--address", "1:100/1",
            "--outbound", "mail/out", "--inbound", "mail/in"};
  }

  test::TempDataDir dir{false};
};

struct InitCase {
  std::vector<std::string> args;
  const char* error;
};

TEST_F(LeagueAdminTest, InitWritesWhatTheLeagueReadsAndRefusesWhatItWouldNot) {
  const std::vector<InitCase> cases = {
      {{"--role", "member", "--league", "L1", "--tag", "ONE", "--address", "1:100/2", "--outbound", "o", "--inbound", "i"},
       "a member needs --hub ADDR"},
      {{"--role", "boss", "--league", "L1", "--tag", "ONE", "--address", "1:1/2", "--outbound", "o", "--inbound", "i"},
       "--role is hub or member"},
      {{"--role", "hub", "--league", "L1", "--tag", "one", "--address", "1:1/2", "--outbound", "o", "--inbound", "i"},
       "is not a board tag"},
      {{"--role", "hub", "--league", "L1", "--tag", "HUB", "--address", "fido", "--outbound", "o", "--inbound", "i"},
       "is not an FTN address"},
      {{"--role", "hub", "--league", "L1", "--tag", "HUB", "--address", "1:1/1", "--outbound", "o;x", "--inbound", "i"},
       "is not a folder name"},
      {{"--role", "hub", "--league", "L1", "--tag", "HUB", "--address", "1:1/1", "--outbound", "o"},
       "init needs --inbound"},
      {{"--role", "hub", "--colour", "red"}, "init does not take \"--colour\""},
  };
  for (const InitCase& c : cases) {
    std::vector<std::string> args = {"league", "init"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Admin(args);
    EXPECT_EQ(run.code, admin::kExitUsage) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(league::kConfigFileName)) << c.error;
  }
  const ToolRun made = Admin(HubInit());
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_TRUE(fs::is_directory("mail/out"));
  EXPECT_TRUE(fs::is_directory("league/quarantine"));
  std::string error;
  ASSERT_TRUE(league::LoadLeagueConfig(error).has_value()) << error;
  EXPECT_EQ(Admin(HubInit()).code, admin::kExitProblem);  // never written over
}

TEST_F(LeagueAdminTest, KeysAreMadeOnceAndPublicKeysTravelIntoTheConfig) {
  ASSERT_EQ(Admin(HubInit()).code, 0);
  const ToolRun keygen = Admin({"league", "keygen"});
  ASSERT_EQ(keygen.code, 0) << keygen.err;
  struct stat st {};
  ASSERT_EQ(::stat(league::kSecretKeyFile, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string secret = ReadText(league::kSecretKeyFile);
  EXPECT_EQ(Admin({"league", "keygen"}).code, admin::kExitProblem);
  EXPECT_EQ(ReadText(league::kSecretKeyFile), secret);
  EXPECT_EQ(ReadText(league::kPublicKeyFile).find(secret.substr(0, 20)), std::string::npos);

  // A key is one board's: the hub's own, or one a member already has, is
  // refused, and league.cfg stays as it was.
  const std::string untouched = ReadText(league::kConfigFileName);
  const ToolRun own = Admin({"league", "add-member", "1:100/2", "ONE", league::kPublicKeyFile});
  EXPECT_EQ(own.code, admin::kExitProblem);
  EXPECT_NE(own.err.find("the hub's own public key"), std::string::npos) << own.err;
  std::ofstream("one.pub") << "ed25519 " << std::string(64, 'a') << "\n";
  std::ofstream("copy.pub") << "ed25519 " << std::string(64, 'a') << "\n";
  const ToolRun added = Admin({"league", "add-member", "1:100/2", "ONE", "one.pub", "--json"});
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_EQ(json::parse(added.out)["outbox"], "mail/out/ONE");
  EXPECT_TRUE(fs::is_directory("mail/out/ONE"));
  std::string error;
  auto config = league::LoadLeagueConfig(error);
  ASSERT_TRUE(config.has_value()) << error;
  ASSERT_EQ(config->members.size(), 1u);
  EXPECT_EQ(config->members[0].tag, "ONE");
  // The same tag twice is refused and league.cfg stays as it was.
  const std::string before = ReadText(league::kConfigFileName);
  const ToolRun twice = Admin({"league", "add-member", "1:100/3", "ONE", "copy.pub"});
  EXPECT_EQ(twice.code, admin::kExitProblem);
  EXPECT_NE(twice.err.find("two members"), std::string::npos) << twice.err;
  const ToolRun sameKey = Admin({"league", "add-member", "1:100/3", "TWO", "copy.pub"});
  EXPECT_EQ(sameKey.code, admin::kExitProblem);
  EXPECT_NE(sameKey.err.find("is already 1:100/2's"), std::string::npos) << sameKey.err;
  EXPECT_EQ(ReadText(league::kConfigFileName), before);
  EXPECT_NE(untouched, before);
  // Keys belong to their roles.
  EXPECT_EQ(Admin({"league", "trust-hub", league::kPublicKeyFile}).code, admin::kExitProblem);
  std::ofstream("not.pub") << "ed25519 xyz\n";
  EXPECT_EQ(Admin({"league", "add-member", "1:100/4", "FOUR", "not.pub"}).code, admin::kExitProblem);
}

TEST_F(LeagueAdminTest, AFailedRunSaysWhyInTheDoorsLog) {
  // As binkd's exec starts it: nobody reads its error but the log.
  ASSERT_EQ(Admin(HubInit()).code, 0);
  const ToolRun keyless = Admin({"league", "run"});
  EXPECT_EQ(keyless.code, admin::kExitProblem);
  std::ofstream(league::kConfigFileName, std::ios::app) << "colour red\n";
  EXPECT_EQ(Admin({"league", "run"}).code, admin::kExitProblem);
  const std::string log = ReadText("flintmarlin.log");
  EXPECT_NE(log.find("League: the run failed: league/board.key: "), std::string::npos) << log;
  EXPECT_NE(log.find("League: the run failed: league.cfg"), std::string::npos) << log;
}

// A hub that cannot publish says so wherever a sysop looks: the run's exit
// code and words, the door's log and the status, until a run publishes.
TEST_F(LeagueAdminTest, AHubThatCannotPublishSaysSoLoudly) {
  ASSERT_EQ(Admin(HubInit()).code, 0);
  ASSERT_EQ(Admin({"league", "keygen"}).code, 0);
  fs::create_directories("league/standings.dat/in-the-way");
  const ToolRun run = Admin({"league", "run"});
  EXPECT_EQ(run.code, admin::kExitProblem);
  EXPECT_EQ(run.out.find("Published"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("the standings could not be published"), std::string::npos) << run.err;
  EXPECT_NE(ReadText("flintmarlin.log").find("League: the run failed: the standings could not be published"),
            std::string::npos);
  const ToolRun status = Admin({"league", "status"});
  EXPECT_NE(status.out.find("STANDINGS NOT PUBLISHED"), std::string::npos) << status.out;
  const json failed = json::parse(Admin({"league", "status", "--json"}).out)["publish_failed"];
  EXPECT_NE(failed.get<std::string>().find("league/standings.dat"), std::string::npos);

  fs::remove_all("league/standings.dat");
  const ToolRun again = Admin({"league", "run"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("Published new standings"), std::string::npos);
  EXPECT_EQ(Admin({"league", "status"}).out.find("NOT PUBLISHED"), std::string::npos);
  EXPECT_TRUE(json::parse(Admin({"league", "status", "--json"}).out)["publish_failed"].is_null());
}

// The tool shows points with their sign: a total below 0 in the
// standings is not shown as 0.
TEST_F(LeagueAdminTest, TheStatusShowsANegativeTotalWithItsSign) {
  ASSERT_EQ(Admin(HubInit()).code, 0);
  ASSERT_EQ(Admin({"league", "keygen"}).code, 0);
  fs::create_directories("data");
  PlayerRecord p;
  std::int32_t count = 0;
  FindOrAddPlayer(store, "In Debt", p, count);
  UpdatePlayer(store, p, [](PlayerRecord& r) { r.TotalScore = SixByteReal::FromDouble(-1250); });
  const ToolRun run = Admin({"league", "run"});
  ASSERT_EQ(run.code, 0) << run.err;
  const ToolRun status = Admin({"league", "status"});
  ASSERT_EQ(status.code, 0) << status.err;
  EXPECT_NE(status.out.find("In Debt"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("          -1,250\n"), std::string::npos) << status.out;
}

TEST_F(LeagueAdminTest, ABoardInNoLeagueIsToldSoByEveryCommand) {
  for (const char* command : {"run", "status", "reset", "keygen"}) {
    const ToolRun run = Admin({"league", command});
    if (std::string(command) == "keygen") {
      EXPECT_EQ(run.code, 0);  // keys can be made before league.cfg
      continue;
    }
    EXPECT_EQ(run.code, admin::kExitProblem) << command;
    EXPECT_NE(run.err.find("no league.cfg here"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Admin({"league"}).code, admin::kExitUsage);
  EXPECT_EQ(Admin({"league", "merge"}).code, admin::kExitUsage);
  EXPECT_FALSE(fs::exists(league::kConfigFileName));
}

}  // namespace
}  // namespace fm
