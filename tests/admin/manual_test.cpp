// The manual page stays true to the tool: every command of the tool's own
// summary has its entry in flintmarlin-admin(1). (The door's options:
// tests/e2e/help_version_e2e_test.cpp.)
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "admin/admin.h"

namespace fm {
namespace {

std::string Manual(const std::string& name) {
  std::ifstream in(std::string(FM_SOURCE_DIR) + "/man/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The words a page sets in bold at the start of a line (.B, .BR, .BI).
std::set<std::string> BoldWords(const std::string& page) {
  std::set<std::string> words;
  const std::regex bold(R"(^\.B[IR]? +"?([a-z][a-z-]*))", std::regex::multiline);
  for (auto it = std::sregex_iterator(page.begin(), page.end(), bold); it != std::sregex_iterator(); ++it) {
    words.insert((*it)[1]);
  }
  return words;
}

TEST(Manual, EveryCommandOfTheToolHasItsEntry) {
  std::ostringstream out, err;
  ASSERT_EQ(admin::RunAdmin({"--help"}, out, err), 0);
  const std::set<std::string> documented = BoldWords(Manual("flintmarlin-admin.1"));
  std::istringstream summary(out.str());
  std::string line;
  int commands = 0;
  const std::regex command(R"(^  ([a-z]+)\b)");
  while (std::getline(summary, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, command)) continue;
    ++commands;
    if (m[1] == "help") continue;
    EXPECT_TRUE(documented.count(m[1])) << m[1] << " is not in flintmarlin-admin.1";
  }
  EXPECT_GT(commands, 0);
}

}  // namespace
}  // namespace fm
