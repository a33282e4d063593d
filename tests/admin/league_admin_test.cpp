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

// The coordinator's tools as the hub's sysop types them, each in text and
// under --json, and each refused with its reason where it does not fit.
TEST_F(LeagueAdminTest, TheCoordinatorsToolsChangeTheHubsLeague) {
  ASSERT_EQ(Admin(HubInit()).code, 0);
  ASSERT_EQ(Admin({"league", "keygen"}).code, 0);
  std::ofstream("one.pub") << "ed25519 " << std::string(64, 'a') << "\n";
  ASSERT_EQ(Admin({"league", "add-member", "1:100/2", "ONE", "one.pub"}).code, 0);
  auto status = [&] {
    const ToolRun run = Admin({"league", "status", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    return json::parse(run.out);
  };

  const ToolRun suspended = Admin({"league", "suspend", "ONE", "--json"});
  ASSERT_EQ(suspended.code, 0) << suspended.err;
  EXPECT_EQ(json::parse(suspended.out)["suspended"], "1:100/2");
  EXPECT_EQ(status()["suspended"], json::array({"ONE"}));
  EXPECT_NE(Admin({"league", "status"}).out.find("ONE is suspended"), std::string::npos);
  ASSERT_EQ(Admin({"league", "resume", "1:100/2"}).code, 0);
  EXPECT_EQ(status()["suspended"], json::array());

  const ToolRun out = Admin({"league", "disqualify", "ONE", "Ann Smith"});
  ASSERT_EQ(out.code, 0) << out.err;
  EXPECT_NE(out.out.find("No player of that name is in the standings now"), std::string::npos) << out.out;
  EXPECT_EQ(status()["disqualified"], json::parse(R"([{"tag":"ONE","name":"Ann Smith"}])"));
  ASSERT_EQ(Admin({"league", "disqualify", "--undo", "ONE", "ann smith"}).code, 0);
  EXPECT_EQ(status()["disqualified"], json::array());

  const ToolRun crowned = Admin({"league", "hall-of-fame", "set", "2026-12", "ONE", "Ann", "5000"});
  ASSERT_EQ(crowned.code, 0) << crowned.err;
  EXPECT_NE(crowned.out.find("the champion of 12/2026 is now Ann of ONE"), std::string::npos) << crowned.out;
  ASSERT_EQ(Admin({"league", "hall-of-fame", "clear", "2026-12"}).code, 0);
  EXPECT_EQ(status()["hall_of_fame_corrections"].size(), 2u);
  const std::string log = ReadText("flintmarlin.log");
  EXPECT_NE(log.find("League: the champion of 12/2026, Ann of ONE, was cleared, by the coordinator"), std::string::npos)
      << log;

  ASSERT_EQ(Admin({"league", "set", "rolls-per-day", "50"}).code, 0);
  EXPECT_NE(ReadText(league::kConfigFileName).find("\nrolls-per-day 50\n"), std::string::npos);
  EXPECT_EQ(status()["league_settings"]["rolls_per_day"], 50);
  EXPECT_EQ(Admin({"league", "set", "rolls-per-day", "600"}).code, admin::kExitProblem);
  ASSERT_EQ(Admin({"league", "set", "rolls-per-day", "any"}).code, 0);
  EXPECT_EQ(ReadText(league::kConfigFileName).find("rolls-per-day"), std::string::npos);

  fs::create_directories("league/quarantine");
  std::ofstream("league/quarantine/BAD.LGS") << "x";
  std::ofstream("league/quarantine/BAD.LGS.why") << "not well formed\n";
  const ToolRun purged = Admin({"league", "quarantine", "purge", "--json"});
  ASSERT_EQ(purged.code, 0) << purged.err;
  EXPECT_EQ(json::parse(purged.out)["removed"], 1);
  EXPECT_TRUE(fs::is_empty("league/quarantine"));

  ASSERT_EQ(Admin({"league", "remove-member", "ONE"}).code, 0);
  EXPECT_EQ(ReadText(league::kConfigFileName).find("member 1:100/2"), std::string::npos);

  struct Refusal {
    std::vector<std::string> args;
    int code;
    const char* why;
  };
  const std::vector<Refusal> refusals = {
      {{"suspend", "ONE"}, admin::kExitProblem, "\"ONE\" is no member of this league"},
      {{"suspend"}, admin::kExitUsage, "suspend takes one member"},
      {{"resume", "HUB"}, admin::kExitProblem, "is no member of this league"},
      {{"disqualify", "NINE", "Ann"}, admin::kExitProblem, "\"NINE\" is no board of this league"},
      {{"disqualify", "HUB"}, admin::kExitUsage, "disqualify takes [--undo] BOARD NAME"},
      {{"hall-of-fame", "set", "2026-13", "ONE", "Ann", "5"}, admin::kExitUsage, "is no month written YYYY-MM"},
      {{"hall-of-fame", "set", "2026-12", "one", "Ann", "5"}, admin::kExitUsage, "is not a board tag"},
      {{"hall-of-fame", "set", "2026-12", "ONE", "Ann", "9e99"}, admin::kExitUsage, "no whole number of points"},
      {{"hall-of-fame", "clear", "2026-11"}, admin::kExitProblem, "the hall of fame has no champion of 11/2026"},
      {{"quarantine", "list"}, admin::kExitUsage, "quarantine takes purge"},
      {{"set", "bells", "on"}, admin::kExitUsage, "set takes rolls-per-day N or jackpot-limit N"},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> args = {"league"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ToolRun run = Admin(args);
    EXPECT_EQ(run.code, r.code) << r.why;
    EXPECT_NE(run.err.find(r.why), std::string::npos) << run.err;
  }
}

TEST_F(LeagueAdminTest, TheCoordinatorsToolsBelongOnTheHub) {
  ASSERT_EQ(Admin({"league", "init", "--role", "member", "--league", "L1", "--tag", "ONE", "--address", "1:100/2",
                   "--hub", "1:100/1", "--outbound", "o", "--inbound", "i"})
                .code,
            0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"suspend", "HUB"}, {"disqualify", "HUB", "Ann"}, {"hall-of-fame", "clear", "2026-12"},
           {"set", "rolls-per-day", "50"}}) {
    std::vector<std::string> command = {"league"};
    command.insert(command.end(), args.begin(), args.end());
    const ToolRun run = Admin(command);
    EXPECT_EQ(run.code, admin::kExitProblem) << args[0];
    EXPECT_NE(run.err.find("belongs on the hub; this board is a member"), std::string::npos) << run.err;
  }
  // A member may empty its own quarantine.
  EXPECT_EQ(Admin({"league", "quarantine", "purge"}).code, 0);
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
