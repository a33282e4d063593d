// The top-ten bulletin file, byte for byte, and how it is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "datafiles/bulletin.h"
#include "datafiles/records.h"
#include "datafiles/store.h"
#include "door/door.h"
#include "screens/screens.h"
#include "support/data_dir.h"
#include "support/pty_session.h"

namespace fm {
namespace {

// The bulletin's own notation: pieces separated by ", ": ESC "text",
// "text", N × 0xHH, 0xHH, N blanks, CR LF.
std::string Notation(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  auto skipSpaces = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  auto number = [&] {
    std::size_t start = i;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
    return std::string(text.substr(start, i - start));
  };
  while (true) {
    skipSpaces();
    if (i >= text.size()) break;
    if (text.substr(i, 3) == "ESC") {
      out += '\x1b';
      i += 3;
      skipSpaces();
    }
    if (text[i] == '"') {
      std::size_t end = text.find('"', i + 1);
      out += text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (text.substr(i, 5) == "CR LF") {
      out += "\r\n";
      i += 5;
    } else if (text.substr(i, 2) == "0x") {
      i += 2;
      out += static_cast<char>(std::stoi(number(), nullptr, 16));
    } else {
      int count = std::stoi(number());
      skipSpaces();
      if (text.substr(i, 6) == "blanks") {
        out.append(count, ' ');
        i += 6;
      } else {
        // "× 0xHH"
        std::string_view times = "\xC3\x97";
        EXPECT_EQ(text.substr(i, 2), times) << text.substr(i);
        i += 2;
        skipSpaces();
        EXPECT_EQ(text.substr(i, 2), "0x");
        i += 2;
        out.append(count, static_cast<char>(std::stoi(number(), nullptr, 16)));
      }
    }
    skipSpaces();
    if (i < text.size()) {
      EXPECT_EQ(text[i], ',') << "at " << text.substr(i);
      ++i;
    }
  }
  return out;
}

const char* const kHeaderLines[] = {
    R"(ESC "[7C", ESC "[0;1;30;47m ", 57 × 0xDC, " ", ESC "[40m", CR LF)",
    R"(ESC "[0;1m", ESC "[7C", ESC "[0;1;30;47m ", 0xDD, ESC "[0;1;34;47m", 55 × 0xDB, ESC "[40m", ESC "[A", CR LF)",
    R"(ESC "[64C", ESC "[0;1;30;47m", 0xDE, " ", ESC "[40m", CR LF)",
    R"(ESC "[0;1m", ESC "[7C", ESC "[0;1;30;47m ", 0xDD, ESC "[0;1;34;47m", 2 × 0xDB, " ", ESC "[0;1;47m", 0xDA, 43 × 0xC4, ESC "[40m", ESC "[A", CR LF)",
    R"(ESC "[56C", ESC "[47m", 4 × 0xC4, ESC "[0;30;47m", 0xBF, " ", ESC "[0;1;34;47m", 2 × 0xDB, ESC "[0;1;30;47m", 0xDE, " ", ESC "[40m", CR LF)",
    R"(ESC "[0;1m", ESC "[7C", ESC "[0;1;30;47m ", 0xDD, ESC "[0;1;34;47m", 2 × 0xDB, " ", ESC "[0;1;47m", 0xB3, 12 blanks, ESC "[0;1;30;47m", "   FlintMARLIN Top ", ESC "[40m", ESC "[A", CR LF)",
    R"(ESC "[44C", ESC "[47m", "Ten", 13 blanks, ESC "[0;30;47m", 0xB3, " ", ESC "[0;1;34;44m", ESC "[0;1;34;44m", " ", ESC "[0;1;34;47m", 0xDB, ESC "[0;1;30;47m", 0xDE, " ", ESC "[40m", CR LF)",
    R"(ESC "[0;1m", ESC "[7C", ESC "[0;1;30;47m ", 0xDD, ESC "[0;1;34;47m", 2 × 0xDB, " ", ESC "[0;1;47m", 0xC0, ESC "[0;30;47m", 33 × 0xC4, ESC "[40m", ESC "[A", CR LF)",
    R"(ESC "[46C", ESC "[47m", 14 × 0xC4, 0xD9, " ", ESC "[0;1;34;44m", ESC "[0;1;34;44m", " ", ESC "[0;1;34;47m", 0xDB, ESC "[0;1;30;47m", 0xDE, " ", ESC "[40m", CR LF)",
    R"(ESC "[0;1m", ESC "[7C", ESC "[0;1;30;47m ", 0xDD, ESC "[0;1;34;47m", 5 × 0xDB, ESC "[0;1;34;44m", 39 × 0xDC, ESC "[40m", ESC "[A", CR LF)",
    R"(ESC "[53C", ESC "[44m", 10 × 0xDC, ESC "[0;1;34;47m", 0xDB, ESC "[0;1;30;47m", 0xDE, " ", ESC "[40m", ESC "[0m", CR LF)",
};

std::string EdgeLine(const char* halfBlock, const char* ending) {
  std::string line = Notation(R"(7 blanks, ESC "[47m", " ", ESC "[40m")");
  for (int i = 0; i < 57; ++i) line += Notation(std::string(R"(ESC "[0;1;30;47m", )") + halfBlock + R"(, ESC "[40m")");
  return line + Notation(std::string(R"(ESC "[47m", " ", ESC "[40m", )") + ending);
}

std::string SpacerLine() {
  return Notation(
      R"(7 blanks, ESC "[47m", " ", ESC "[40m", ESC "[0;1;30;47m", 0xDD, ESC "[40m", 55 blanks, ESC "[0;1;30;47m", 0xDE, ESC "[40m", ESC "[47m", " ", ESC "[40m", CR LF)");
}

// scoreText is the score as the line shows it, blanks included.
std::string EntryLine(int rank, const std::string& name, int nameBlanks, const std::string& scoreText) {
  std::string colour = Notation(rank == 1 ? R"(ESC "[0;1;29m")" : R"(ESC "[0;1;34m")");
  return Notation(R"(7 blanks, ESC "[47m", " ", ESC "[40m", ESC "[0;1;30;47m", 0xDD, ESC "[40m")") +
         std::string(rank == 10 ? 1 : 2, ' ') + Notation(R"(ESC "[0;1m")") + std::to_string(rank) + " " + colour +
         name + std::string(nameBlanks, ' ') + Notation(R"(ESC "[0;1;33m", 3 blanks)") + colour + scoreText +
         Notation(R"(2 blanks, ESC "[0;1;30;47m", 0xDE, ESC "[40m", ESC "[47m", " ", ESC "[40m", CR LF)");
}

struct Entry {
  std::string name;
  int nameBlanks;
  std::string scoreText;
};

std::string ExpectedBulletin(const std::array<Entry, 10>& entries) {
  std::string out;
  for (const char* line : kHeaderLines) out += Notation(line);
  out += EdgeLine("0xDC", "CR LF");
  out += SpacerLine();
  for (int k = 0; k < 10; ++k) out += EntryLine(k + 1, entries[k].name, entries[k].nameBlanks, entries[k].scoreText);
  out += SpacerLine();
  out += EdgeLine("0xDF", R"(ESC "[0m", ESC "[255D", CR LF)");
  return out;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BulletinTest : public ::testing::Test {
 protected:
  std::string WriteAndRead(const HighScoreTable& table) {
    WriteTopTenBulletin(store, table);
    return ReadFile(dir.path() / "MARLNTOP.ANS");
  }
  test::TempDataDir dir{false};
  DataStore store;
};

TEST_F(BulletinTest, EmptyTableGivesTenNoOneLinesWithScoreZero) {
  std::array<Entry, 10> entries;
  entries.fill({"No-One", 23, std::string(16, ' ') + "0"});
  std::string expected = ExpectedBulletin(entries);
  EXPECT_EQ(WriteAndRead(ClearedHighScoreTable()), expected);
  EXPECT_EQ(expected.substr(expected.size() - 2), "\r\n");
}

TEST_F(BulletinTest, LongNamesAndScoresAndRankTen) {
  HighScoreTable table = ClearedHighScoreTable();
  const std::string name29(29, 'a'), name30 = "B" + std::string(29, 'b');
  table.Names[0] = name29;
  table.Scores[0] = SixByteReal::FromDouble(1234567);
  table.Names[1] = name30;
  table.Scores[1] = SixByteReal::FromDouble(999);
  table.Names[9] = "Ten";
  table.Scores[9] = SixByteReal::FromDouble(1000);
  std::array<Entry, 10> entries;
  entries.fill({"No-One", 23, std::string(16, ' ') + "0"});
  entries[0] = {name29, 0, std::string(8, ' ') + "1,234,567"};
  entries[1] = {name30, 0, std::string(14, ' ') + "999"};
  entries[9] = {"Ten", 26, std::string(12, ' ') + "1,000"};
  EXPECT_EQ(WriteAndRead(table), ExpectedBulletin(entries));
}

TEST_F(BulletinTest, ShowsRanksNamesAndScoresInTheirColumns) {
  HighScoreTable table = ClearedHighScoreTable();
  table.Names[0] = "Captain Ahab";
  table.Scores[0] = SixByteReal::FromDouble(1234567);
  table.Names[1] = std::string(29, 'x');
  table.Scores[1] = SixByteReal::FromDouble(999);
  test::VtermScreen terminal(25, 80);
  terminal.FeedCp437(WriteAndRead(table));
  auto text = [&](int row, int from, int to) {
    std::string s;
    for (int column = from; column <= to; ++column) s += terminal.CellAt(column, row).text;
    return s;
  };
  EXPECT_EQ(text(4, 29, 47), "FlintMARLIN Top Ten");
  EXPECT_EQ(text(9, 11, 26), " 1 Captain Ahab ");
  EXPECT_EQ(text(9, 46, 62), "        1,234,567");
  EXPECT_EQ(terminal.CellAt(14, 9).PcForeground(), 15);   // rank 1 in white
  EXPECT_EQ(terminal.CellAt(14, 10).PcForeground(), 9);   // the others light blue
  EXPECT_EQ(text(10, 14, 42), std::string(29, 'x'));
  EXPECT_EQ(text(10, 60, 62), "999");
  EXPECT_EQ(text(18, 11, 19), "10 No-One");
  EXPECT_EQ(text(18, 62, 62), "0");
  // The table box's sides: light grey cells in columns 8 and 66.
  for (int row = 7; row <= 20; ++row) {
    EXPECT_EQ(terminal.CellAt(8, row).PcBackground(), 7) << row;
    EXPECT_EQ(terminal.CellAt(66, row).PcBackground(), 7) << row;
  }
}

TEST_F(BulletinTest, ReplacesAnEarlierFileWholeAndLeavesNothingElse) {
  std::ofstream(dir.path() / "MARLNTOP.ANS", std::ios::binary) << std::string(20000, 'x');
  std::string written = WriteAndRead(ClearedHighScoreTable());
  EXPECT_EQ(written.find('x'), std::string::npos);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "MARLNTOP.ANS");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(BulletinTest, FailureIsARunTimeErrorAndKeepsWhatWasThere) {
  // A directory of that name cannot be replaced by a file.
  std::filesystem::create_directory(dir.path() / "MARLNTOP.ANS");
  std::ofstream(dir.path() / "MARLNTOP.ANS" / "keep") << "kept";
  try {
    WriteTopTenBulletin(store, ClearedHighScoreTable());
    FAIL() << "no run-time error";
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(end.runTimeError);
    EXPECT_EQ(end.exitCode, RunTimeErrorFromErrno(EISDIR));
    EXPECT_NE(end.exitCode, 0);
  }
  EXPECT_EQ(ReadFile(dir.path() / "MARLNTOP.ANS" / "keep"), "kept");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "the new file is removed";
}

}  // namespace
}  // namespace fm
