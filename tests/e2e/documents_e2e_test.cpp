// The documents stay true to what a sysop gets: every program, path and
// node configuration that a command in README.md, docs/ or a manual page
// names is a file the package installs (`cmake --install` into a fresh
// prefix, plus what debian/ adds) or one that `flintmarlin-admin init`
// writes. (Options: tests/e2e/help_version_e2e_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "admin/init_command.h"
#include "support/pty_session.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Page {
  std::string name;  // as the test names it: docs/bbs/wwiv.md
  std::vector<std::string> code;  // each line of a code block, each `span`
};

// The code of a Markdown page: fenced blocks, indented blocks and inline
// spans, where its commands and paths are.
Page ReadPage(const fs::path& path, const std::string& name) {
  Page page{name, {}};
  std::istringstream in(ReadText(path));
  std::string line;
  bool fenced = false, previousBlank = true, indented = false;
  const std::regex span("`([^`]+)`");
  while (std::getline(in, line)) {
    if (line.starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    indented = line.starts_with("    ") && !blank && (previousBlank || indented);
    if (fenced || indented) {
      page.code.push_back(line);
    } else {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), span); it != std::sregex_iterator(); ++it) {
        page.code.push_back((*it)[1]);
      }
    }
    if (!blank) previousBlank = false;
    if (blank) {
      previousBlank = true;
      indented = false;
    }
  }
  return page;
}

// The commands of a manual page's examples (its prompt left out) and the
// paths it sets in italics.
Page ReadManualPage(const fs::path& path, const std::string& name) {
  Page page{name, {}};
  std::istringstream in(ReadText(path));
  bool example = false;
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) line.erase(at, 1);
    if (line == ".EX" || line == ".EE") {
      example = line == ".EX";
    } else if (example) {
      page.code.push_back(line.starts_with("# ") || line.starts_with("$ ") ? line.substr(2) : line);
    } else if (line.starts_with(".I ") || line.starts_with(".IR ")) {
      page.code.push_back(line.substr(line.find(' ') + 1));
    }
  }
  return page;
}

std::vector<Page> Documents() {
  const fs::path source(FM_SOURCE_DIR);
  std::vector<Page> pages{ReadPage(source / "README.md", "README.md")};
  for (const auto& entry : fs::directory_iterator(source / "man")) {
    pages.push_back(ReadManualPage(entry.path(), "man/" + entry.path().filename().string()));
  }
  for (const auto& entry : fs::recursive_directory_iterator(source / "docs")) {
    // ARCHITECTURE.md is the programmer's map, with no command for a sysop.
    if (entry.path().extension() == ".md" && entry.path().filename() != "ARCHITECTURE.md") {
      pages.push_back(ReadPage(entry.path(), fs::relative(entry.path(), source).string()));
    }
  }
  return pages;
}

// The files the package installs, by their paths on the installed system.
std::set<std::string> InstalledFiles(const std::string& root) {
  test::SessionOptions options;
  options.program = FM_CMAKE_COMMAND;
  options.args = {"--install", FM_BUILD_DIR, "--prefix", root + "/usr"};
  const test::CapturedRun run = test::RunCaptured(options, {}, 60000);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink()) continue;
    std::string path = entry.path().string().substr(root.size());
    files.insert(path);
    // Debian keeps units in /lib/systemd/system.
    if (path.starts_with("/usr/lib/systemd/")) files.insert(path.substr(4));
  }
  // What debhelper installs from debian/: its files and the folders it makes.
  const fs::path debian = fs::path(FM_SOURCE_DIR) / "debian";
  for (const auto& [file, installedAs] : {std::pair{"flintmarlin.logrotate", "/etc/logrotate.d/flintmarlin"},
                                          std::pair{"flintmarlin.cron.d", "/etc/cron.d/flintmarlin"}}) {
    if (fs::exists(debian / file)) files.insert(installedAs);
  }
  std::istringstream dirs(ReadText(debian / "flintmarlin.dirs"));
  for (std::string dir; std::getline(dirs, dir);) {
    if (!dir.empty()) files.insert("/" + dir + "/");
  }
  return files;
}

// The names init writes into a door directory, for every BBS.
std::set<std::string> FilesInitWrites(const std::string& root) {
  std::set<std::string> names;
  for (const admin::BbsSetup& bbs : admin::BbsSetups()) {
    const std::string dir = root + "/" + std::string(bbs.name);
    test::SessionOptions options;
    options.program = FM_ADMIN_BINARY;
    options.args = {"init", dir, "--bbs", std::string(bbs.name), "--nodes", "4", "--sysop-level", "1",
                    "--drop-dir", root + "/drop{node}", "--door", "/usr/bin/flintmarlin"};
    const test::CapturedRun run = test::RunCaptured(options);
    EXPECT_EQ(run.exitCode, 0) << bbs.name << ": " << run.err;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      names.insert(fs::relative(entry.path(), dir).string());
    }
  }
  return names;
}

// What a page's command would run: the words of the line, `#` comments
// and the quotes around a word left out.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    if (word.starts_with("#")) break;
    while (!word.empty() && std::string("\"'(!").find(word.front()) != std::string::npos) word.erase(0, 1);
    while (!word.empty() && std::string("\"'),;:").find(word.back()) != std::string::npos) word.pop_back();
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// A node's configuration with the BBS's placeholder for the node number
// (%# Synchronet, %N WWIV, %3 Mystic, {node} ENiGMA½, $1 a script, N or a
// number in the text) as node 1's.
std::string AsNodeOne(std::string name) {
  static const std::regex node(R"((%#|%N|%3|%1|\{node\}|\$1|N|[0-9]+)\.cfg$)");
  return std::regex_replace(name, node, "1.cfg");
}

// The door directories the pages name.
const std::set<std::string> kDoorDirectories = {"/var/lib/flintmarlin", "/var/lib/flintmarlin-web", R"(C:\flintmarlin)"};

// Files a page has the sysop write by hand, showing their whole text.
const std::set<std::string> kWrittenByHand = {"flintmarlin-socket", "socket-node1.cfg"};

// Words that name no file: a user, a unit, a package or a manual page.
bool NamesNoFile(const std::vector<std::string>& words, std::size_t i) {
  static const std::set<std::string> commands = {"systemctl", "journalctl", "apt", "apt-get", "dpkg",
                                                 "man",       "useradd",    "ps"};
  static const std::set<std::string> userOptions = {"-u", "--user", "-o", "-g"};
  for (std::size_t before = 0; before < i; ++before) {
    if (commands.count(words[before])) return true;
  }
  return i > 0 && userOptions.count(words[i - 1]);
}

TEST(Documents, EveryCommandNamesAFileThatIsInstalledOrWrittenByInit) {
  test::TempDir installed, doors;
  const std::set<std::string> files = InstalledFiles(installed.path());
  ASSERT_TRUE(files.count("/usr/bin/flintmarlin-admin")) << "the install put nothing where expected";
  // The web session's link to the door goes under the prefix given, too.
  EXPECT_TRUE(files.count("/usr/libexec/flintmarlin/flintmarlin"));
  const std::set<std::string> initFiles = FilesInitWrites(doors.path());
  ASSERT_TRUE(initFiles.count("sbbs-node4.cfg"));
  std::set<std::string> programs;  // run by name from PATH
  for (const std::string& f : files) {
    if (f.starts_with("/usr/bin/")) programs.insert(f.substr(9));
  }
  const fs::path build = fs::path(FM_BINARY).parent_path();

  auto installedOrBelow = [&](const std::string& path) {
    const std::string directory = path.ends_with("/") ? path : path + "/";
    if (files.count(path)) return true;
    const auto next = files.lower_bound(directory);
    return next != files.end() && next->starts_with(directory);
  };
  const std::regex systemPath(R"(^/(usr|lib|etc/logrotate\.d|etc/cron\.d)/)");
  const std::regex ours(R"(^flintmarlin(-[a-z-]+)?$)");

  int checked = 0;
  for (const Page& page : Documents()) {
    for (const std::string& line : page.code) {
      const std::vector<std::string> words = Words(line);
      // Debian's minimal image has no sudo: commands say root or runuser.
      for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        EXPECT_NE(words[i], "sudo") << page.name << ": " << line;
      }
      for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (word.starts_with("--") || word.starts_with("-C")) continue;
        if (const std::size_t equals = word.find('='); equals != std::string::npos) word = word.substr(equals + 1);
        // A Windows page's paths have backslashes.
        const std::string base = word.substr(word.find_last_of("/\\") + 1);
        const bool system = std::regex_search(word, systemPath) && word.find("flintmarlin") != std::string::npos;
        // A Windows start script is init's script as a batch file.
        const bool batch = base.ends_with(".bat") && std::regex_match(base.substr(0, base.size() - 4), ours);
        const bool program = std::regex_match(base, ours) || batch;
        const bool config = base.ends_with(".cfg");
        if (!system && !program && !config) continue;
        if (NamesNoFile(words, i) || kDoorDirectories.count(word)) continue;
        ++checked;
        SCOPED_TRACE(page.name + ": " + line);
        if (system) {
          EXPECT_TRUE(installedOrBelow(word)) << word << " is not installed by the package";
        } else if (word.starts_with("build/")) {
          EXPECT_TRUE(fs::exists(build / word.substr(6))) << word << " is not built";
        } else if (config) {
          const std::string name = AsNodeOne(base);
          // The Windows zip carries the example of examples/windows/.
          EXPECT_TRUE(initFiles.count(name) || kWrittenByHand.count(name) || name == "league.cfg" ||
                      fs::exists(fs::path(FM_SOURCE_DIR) / word) ||
                      fs::exists(fs::path(FM_SOURCE_DIR) / "examples/windows" / word))
              << word << " (" << name << ") is not a file init writes";
        } else if (batch) {
          EXPECT_TRUE(initFiles.count(base.substr(0, base.size() - 4))) << base << " is not a script init writes";
        } else if (word == base) {
          EXPECT_TRUE(programs.count(base) || initFiles.count(base))
              << base << " is no program the package puts on the PATH, nor a script init writes";
        } else {
          EXPECT_TRUE(initFiles.count(base) || kWrittenByHand.count(base) || fs::exists(fs::path(FM_SOURCE_DIR) / word))
              << word << " is not a file init writes";
        }
      }
    }
  }
  EXPECT_GT(checked, 50);
}

// A heading's anchor as GitHub makes it: lower case, blanks as hyphens,
// other punctuation left out.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (unsigned char c : heading) {
    if (c >= 'A' && c <= 'Z') {
      anchor += static_cast<char>(c - 'A' + 'a');
    } else if (c == ' ') {
      anchor += '-';
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c >= 0x80) {
      anchor += static_cast<char>(c);
    }
  }
  return anchor;
}

std::set<std::string> Anchors(const fs::path& page) {
  std::set<std::string> anchors;
  std::istringstream in(ReadText(page));
  std::string line;
  bool fenced = false;
  while (std::getline(in, line)) {
    if (line.starts_with("```")) fenced = !fenced;
    if (fenced || !line.starts_with("#")) continue;
    anchors.insert(Anchor(line.substr(line.find_first_not_of('#') + 1)));
  }
  return anchors;
}

TEST(Documents, EveryLinkBetweenThePagesLeadsToAPageAndItsHeading) {
  const fs::path source(FM_SOURCE_DIR);
  std::vector<fs::path> pages{source / "README.md"};
  for (const auto& entry : fs::recursive_directory_iterator(source / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  const std::regex link(R"(\]\(([^):#]*)(#[^)]*)?\))");
  int links = 0;
  for (const fs::path& page : pages) {
    const std::string text = ReadText(page);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1], anchor = (*it)[2];
      const fs::path to = target.empty() ? page : page.parent_path() / target;
      SCOPED_TRACE(fs::relative(page, source).string() + ": " + (*it)[0].str());
      ++links;
      EXPECT_TRUE(fs::exists(to)) << to;
      if (!anchor.empty() && fs::exists(to)) {
        EXPECT_TRUE(Anchors(to).count(anchor.substr(1))) << anchor << " is no heading of " << to;
      }
    }
  }
  EXPECT_GT(links, 20);
}

}  // namespace
}  // namespace fm
