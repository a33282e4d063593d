// --help and --version of every program, run as a sysop types them: given
// alone they answer on standard output and end; beside anything else the
// door's own command line is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace fm {
namespace {

test::CapturedRun RunProgram(const std::string& program, std::vector<std::string> args, const std::string& directory = {}) {
  test::SessionOptions options;
  options.program = program;
  options.args = std::move(args);
  options.workingDirectory = directory;
  return test::RunCaptured(options, {}, 10000);
}

TEST(HelpAndVersion, GivenAloneEachProgramAnswersAndEnds) {
  struct Case {
    std::string program, name;
  };
  for (const Case& c : {Case{FM_BINARY, "flintmarlin"}, Case{FM_ADMIN_BINARY, "flintmarlin-admin"},
                        Case{FM_WEB_SESSION_BINARY, "flintmarlin-web-session"}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const test::CapturedRun version = RunProgram(c.program, {"--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind(c.name + " ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
    const test::CapturedRun help = RunProgram(c.program, {"--help"}, dir.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find(c.name), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--"), std::string::npos) << help.out;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "data")) << "nothing is set up";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "flintmarlin.log"));
  }
}

TEST(HelpAndVersion, BesideOtherWordsTheDoorsCommandLineIsUnchanged) {
  test::TempDir dir;
  const test::CapturedRun withConfig = RunProgram(FM_BINARY, {"node1.cfg", "--version"}, dir.path());
  EXPECT_EQ(withConfig.exitCode, 0);
  EXPECT_NE(withConfig.err.find("Unknown option '--version'"), std::string::npos) << withConfig.err;
  const test::CapturedRun twice = RunProgram(FM_BINARY, {"--help", "/L"}, dir.path());
  EXPECT_NE(twice.err.find("Unable to open file '--help'"), std::string::npos) << twice.err;
  EXPECT_EQ(twice.out.find("Usage"), std::string::npos);
}

TEST(HelpAndVersion, EveryOptionOfEachProgramsHelpIsInItsManualPage) {
  struct Case {
    std::string program, page;
  };
  for (const Case& c : {Case{FM_BINARY, "flintmarlin.1"}, Case{FM_ADMIN_BINARY, "flintmarlin-admin.1"},
                        Case{FM_WEB_SESSION_BINARY, "flintmarlin-web-session.1"}}) {
    SCOPED_TRACE(c.page);
    std::ifstream in(std::string(FM_SOURCE_DIR) + "/man/" + c.page);
    std::ostringstream page;
    page << in.rdbuf();
    const std::string help = RunProgram(c.program, {"--help"}).out;
    const std::regex option(R"(--([a-z][a-z-]*))");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
      options.insert((*it)[1]);
    }
    EXPECT_FALSE(options.empty());
    for (std::string name : options) {
      // roff writes a hyphen as \-.
      std::string roff = "\\-\\-";
      for (char ch : name) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
      EXPECT_NE(page.str().find(roff), std::string::npos) << "--" << name;
    }
  }
}

}  // namespace
}  // namespace fm
