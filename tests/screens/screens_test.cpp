// Every screen's whole picture, on the console and on the caller's
// terminal, and the details a picture does not make plain.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/datafiles.h"
#include "datafiles/rules.h"
#include "door/output.h"
#include "game/game.h"
#include "screen_harness.h"
#include "screens/art.h"
#include "screens/screens.h"
#include "screens/title_art.h"
#include "text/say.h"

namespace fm {
namespace {

using test::RowChars;
using test::ScreenTest;
using test::Snapshot;

const std::string kPausePrompt = "[\xFE] PAUSE [\xFE]";

void RolledBoard() {
  DrawPlayBoard();
  for (int die = 0; die < 6; ++die) DrawDieFace(die + 1, 2 + 13 * die, 5);
}

// The record views with their figures: a player, a table of three holders
// over empty places, a year with two champions.
void SamplePlayerInfo() {
  PlayerRecord player;
  player.PlayerName = "Captain Ahab";
  player.TodayScore = SixByteReal::FromDouble(250);
  player.TotalScore = SixByteReal::FromDouble(1234567);
  player.RollsToday = 7;
  player.RollsAllowed = 50;
  player.LastPlayed = "01/03/27";
  ShowPlayerInfo(player);
}

void SampleHighScores() {
  HighScoreTable table;
  table.Names.fill(std::string(kNoHolderName));
  const char* names[] = {"Captain Ahab", "Ishmael", "A name of thirty characters!!!"};
  const double scores[] = {98765432, 5000, 1};
  for (int i = 0; i < 3; ++i) {
    table.Names[i] = names[i];
    table.Scores[i] = SixByteReal::FromDouble(scores[i]);
  }
  ShowHighScoreTable(table);
}

void SampleHallOfFame() {
  HallOfFame hall = NewHallOfFame();
  hall.ChampionNames[0] = "Starbuck";
  hall.ChampionScores[0] = SixByteReal::FromDouble(42000);
  hall.ChampionNames[11] = "Queequeg";
  hall.ChampionScores[11] = SixByteReal::FromDouble(7);
  ShowHallOfFame(hall);
}

struct PictureCase {
  const char* name;
  std::function<void()> draw;
  int keys;  // pictures are taken at each wait for a key, or at the end when none
};

const PictureCase kPictures[] = {
    {"title", ShowTitle, 1},
    {"main_menu_sysop", [] { ShowMainMenu(true); }, 0},
    {"main_menu_plain", [] { ShowMainMenu(false); }, 0},
    {"sysop_menu", ShowSysopMenu, 0},
    {"closing_menu", ShowClosingMenu, 0},
    {"out_of_points", ShowOutOfPoints, 1},
    {"out_of_rolls", ShowOutOfRolls, 1},
    {"out_of_time", ShowOutOfTime, 1},
    {"rollover_notice", ShowRolloverNotice, 0},
    {"writing_bulletins", ShowWritingBulletins, 0},
    {"your_info_frame", ShowYourInfoFrame, 0},
    {"high_scores_frame", ShowHighScoresFrame, 0},
    {"monthly_champs_frame", ShowMonthlyChampsFrame, 0},
    {"your_info", SamplePlayerInfo, 1},
    {"high_scores", SampleHighScores, 1},
    {"monthly_champs", SampleHallOfFame, 1},
    {"todays_high", [] { ShowTodaysHigh("Captain Ahab", SixByteReal::FromDouble(1234567)); }, 1},
    {"help", ShowHelp, 2},
    {"play_board", DrawPlayBoard, 0},
    {"play_board_rolled", RolledBoard, 0},
};

class PictureTest : public ScreenTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, ConsoleMatchesGoldenAndCallerSeesTheSame) {
  const PictureCase& c = GetParam();
  std::vector<Snapshot> shots = Run(c.draw, c.keys);
  ASSERT_EQ(shots.size(), static_cast<std::size_t>(c.keys + 1));
  if (c.keys == 0) {
    test::ExpectGolden(shots.back(), c.name);
  } else {
    for (int i = 0; i < c.keys; ++i)
      test::ExpectGolden(shots[i], c.keys == 1 ? c.name : std::string(c.name) + "_page" + std::to_string(i + 1));
  }
  for (const Snapshot& shot : shots) {
    test::ExpectTerminalShowsSame(shot);
    // Nothing reaches column 80: it stays as the clear left it.
    for (int row = 1; row <= 23; ++row) {
      EXPECT_EQ(shot.At(80, row).character, ' ') << "row " << row;
      EXPECT_EQ(shot.At(80, row).attr, test::kClearAttr) << "row " << row;
    }
  }
}

TEST_P(PictureTest, SendsOnlyTheSequencesOfScreenArt) {
  std::vector<Snapshot> shots = Run(GetParam().draw, GetParam().keys);
  std::set<std::string> seen;
  for (const std::string& s : test::EscapeSequences(shots.back().callerBytes)) {
    ASSERT_GE(s.size(), 3u) << "a lone ESC";
    char final = s.back();
    std::string params = s.substr(2, s.size() - 3);
    switch (final) {
      case 'm': {
        // Only reset, bold and the eight colours each way.
        std::size_t start = 0;
        while (start <= params.size()) {
          std::size_t end = params.find(';', start);
          if (end == std::string::npos) end = params.size();
          int code = std::stoi(params.substr(start, end - start));
          EXPECT_TRUE(code == 0 || code == 1 || (code >= 30 && code <= 37) || (code >= 40 && code <= 47)) << s;
          start = end + 1;
        }
        break;
      }
      case 'J':
        EXPECT_EQ(params, "2");
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
        // A move by one (no number) or by a number of cells.
        EXPECT_TRUE(params.empty() || std::stoi(params) > 0) << s;
        break;
      case 'H':
        // A row and a column, a row alone (column 1), or home.
        EXPECT_TRUE(params.empty() || std::stoi(params) > 0) << s;
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ESC" << s.substr(1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PictureTest, ::testing::ValuesIn(kPictures),
                         [](const auto& test) { return std::string(test.param.name); });

// Where each pausing screen shows its prompt, and that the key wipes it.
struct PromptCase {
  const char* name;
  std::function<void()> draw;
  int keys;
  int page;  // which wait
  int column, row;
};

const PromptCase kPrompts[] = {
    {"title", ShowTitle, 1, 0, 33, 22},
    {"out_of_points", ShowOutOfPoints, 1, 0, 33, 16},
    {"out_of_rolls", ShowOutOfRolls, 1, 0, 33, 17},
    {"out_of_time", ShowOutOfTime, 1, 0, 33, 17},
    {"todays_high", [] { ShowTodaysHigh("Bob", SixByteReal::FromDouble(1000)); }, 1, 0, 36, 12},
    {"help_page1", ShowHelp, 2, 0, 31, 20},
    {"help_page2", ShowHelp, 2, 1, 31, 19},
};

class PromptTest : public ScreenTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, PausePromptStandsAtItsColumnAndGoesWithTheKey) {
  const PromptCase& c = GetParam();
  std::vector<Snapshot> shots = Run(c.draw, c.keys);
  ASSERT_EQ(shots.size(), static_cast<std::size_t>(c.keys + 1));
  const Snapshot& waiting = shots[c.page];
  EXPECT_EQ(RowChars(waiting, c.row, c.column, c.column + 12), kPausePrompt);
  EXPECT_EQ(waiting.At(c.column - 1, c.row).character, ' ');
  EXPECT_EQ(waiting.At(c.column + 13, c.row).character, ' ');
  // The cursor waits at the prompt's first cell.
  EXPECT_EQ(waiting.cursorX, c.column);
  EXPECT_EQ(waiting.cursorY, c.row);
  if (c.page + 1 == c.keys) {
    const Snapshot& after = shots.back();
    for (int column = c.column; column <= c.column + 12; ++column) {
      EXPECT_EQ(after.At(column, c.row).character, ' ');
      EXPECT_EQ(after.At(column, c.row).attr, 0x00) << "column " << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PromptTest, ::testing::ValuesIn(kPrompts),
                         [](const auto& test) { return std::string(test.param.name); });

struct MenuCase {
  const char* name;
  std::function<void()> draw;
  int promptRow;
};

const MenuCase kMenus[] = {
    {"main_sysop", [] { ShowMainMenu(true); }, 15},
    {"main_plain", [] { ShowMainMenu(false); }, 15},
    {"sysop", ShowSysopMenu, 13},
    {"closing", ShowClosingMenu, 12},
};

class MenuTest : public ScreenTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuTest, CursorParksInThePromptBoxWithRoomForAFifteenCharacterEcho) {
  const MenuCase& c = GetParam();
  Snapshot shot = Run(c.draw).back();
  EXPECT_EQ(shot.cursorX, 36);
  EXPECT_EQ(shot.cursorY, c.promptRow);
  EXPECT_EQ(shot.At(34, c.promptRow).character, 0xAF);
  EXPECT_EQ(shot.At(34, c.promptRow).attr, 0x3B);
  // Columns 36 to 50 are free cyan; the box's dark line follows.
  for (int column = 35; column <= 50; ++column) {
    EXPECT_EQ(shot.At(column, c.promptRow).character, ' ') << column;
    EXPECT_EQ(shot.At(column, c.promptRow).attr >> 4, 3) << column;
  }
  EXPECT_EQ(shot.At(51, c.promptRow).character, 0xB3);

  // The game's echo in white on cyan stays inside the box.
  DoorSetColor(15, 3);
  Say("Quit Marlin 123");
  Snapshot echoed = platform.Take();
  EXPECT_EQ(RowChars(echoed, c.promptRow, 36, 51), "Quit Marlin 123\xB3");
  EXPECT_EQ(echoed.At(52, c.promptRow).character, 0xDE);
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuTest, ::testing::ValuesIn(kMenus),
                         [](const auto& test) { return std::string(test.param.name); });

class TodaysHighTest : public ScreenTest {
 protected:
  Snapshot Show(const std::string& name, double score) {
    return Run([&] { ShowTodaysHigh(name, SixByteReal::FromDouble(score)); }, 1).front();
  }
};

// The title's pieces as the build made them are those its drawing encodes
// to, byte for byte.
TEST(TitleArt, TheBuiltPiecesAreTheDrawingsEncoding) {
  const TitleArtEncoding encoded = EncodeTitleArt();
  auto expectSame = [](std::span<const TitleArtPiece> built, const std::vector<ArtPiece>& want) {
    ASSERT_EQ(built.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(built[i].text, want[i].text) << "piece " << i;
      EXPECT_EQ(built[i].lineEnd, want[i].lineEnd) << "piece " << i;
    }
  };
  expectSame(TitleArtTop(), encoded.top);
  expectSame(TitleArtBottom(), encoded.bottom);
}

TEST_F(TodaysHighTest, TextIsCentredOnColumn41ByItsWholeLength) {
  struct Case {
    std::string name;
    double score;
    std::string scoreText;
    int firstColumn;
  };
  // "Today's High : Bob - 1,000" has 26 characters, the Al one 25, the
  // last 46: the longest that stays inside the box (columns 17 to 63).
  const Case cases[] = {{"Bob", 1000, "1,000", 28},
                        {"Al", 1000, "1,000", 29},
                        {"Bob", 999, "999", 29},
                        {std::string(20, 'W') + "ABC", 1234, "1,234", 18}};
  for (const Case& c : cases) {
    Snapshot shot = Show(c.name, c.score);
    std::string text = "Today's High : " + c.name + " - " + c.scoreText;
    int last = c.firstColumn + static_cast<int>(text.size()) - 1;
    EXPECT_EQ(RowChars(shot, 5, c.firstColumn, last), text);
    EXPECT_EQ(shot.At(c.firstColumn - 1, 5).character, ' ') << c.name;
    if (last < 63) {
      EXPECT_EQ(shot.At(last + 1, 5).character, ' ') << c.name;
    }
    for (int column = c.firstColumn; column <= last; ++column) EXPECT_EQ(shot.At(column, 5).attr, 0x30) << column;
    // The box keeps its lines on both sides.
    EXPECT_EQ(shot.At(16, 5).character, 0xB3);
    EXPECT_EQ(shot.At(64, 5).character, 0xB3);
  }
}

TEST_F(TodaysHighTest, TooLongATextStopsAtColumn79InsteadOfWrapping) {
  Snapshot plain = Show("Bob", 1000);
  Snapshot huge = Show(std::string(30, 'N'), 1e30);
  EXPECT_EQ(huge.At(1, 5).character, 'T');
  EXPECT_NE(huge.At(79, 5).character, ' ');
  EXPECT_EQ(huge.At(80, 5).character, ' ');
  EXPECT_EQ(huge.At(80, 5).attr, test::kClearAttr);
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(huge.At(column, 6), plain.At(column, 6)) << column;
}

// Pips (row offset, column offset) by value, as the die drawing places them.
const std::vector<std::pair<int, int>> kPips[7] = {
    {},
    {{2, 6}},
    {{1, 3}, {3, 9}},
    {{1, 3}, {2, 6}, {3, 9}},
    {{1, 3}, {1, 9}, {3, 3}, {3, 9}},
    {{1, 3}, {1, 9}, {2, 6}, {3, 3}, {3, 9}},
    {{1, 3}, {1, 9}, {2, 3}, {2, 9}, {3, 3}, {3, 9}},
};

class DieFaceTest : public ScreenTest {};

TEST_F(DieFaceTest, EachValueDrawsItsDieInTheLastSlotUpToColumn79AndNothingElse) {
  for (int value = 0; value <= 6; ++value) {
    Run(DrawPlayBoard);
    Snapshot before = platform.Take();
    std::size_t sentBefore = before.callerBytes.size();
    DrawDieFace(value, 67, 5);
    Snapshot after = platform.Take();
    std::string faceBytes = after.callerBytes.substr(sentBefore);
    EXPECT_EQ(faceBytes.find_first_of("\r\n"), std::string::npos) << "no line ends";

    for (int row = 1; row <= 23; ++row)
      for (int column = 1; column <= 80; ++column) {
        bool inside = column >= 67 && column <= 79 && row >= 5 && row <= 9;
        if (!inside) {
          EXPECT_EQ(after.At(column, row), before.At(column, row)) << column << "," << row;
        }
      }
    std::set<std::pair<int, int>> pips(kPips[value].begin(), kPips[value].end());
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(after.At(67, 5 + k).attr, 0x3B);
      EXPECT_EQ(after.At(67, 5 + k).character, 0xDD);
      EXPECT_EQ(after.At(79, 5 + k).character, 0xDE) << "value " << value;
      EXPECT_EQ(after.At(79, 5 + k).attr, 0x30) << "value " << value;
      for (int c = 2; c <= 10; ++c) {
        Cell cell = after.At(67 + c, 5 + k);
        if (k == 0 || k == 4) continue;
        bool pip = pips.count({k, c}) != 0;
        EXPECT_EQ(cell.character, pip ? 0xFE : ' ') << "value " << value << " at " << k << "," << c;
        if (pip) {
          EXPECT_EQ(cell.attr, 0x30);
        }
        EXPECT_EQ(cell.attr >> 4, 3);
      }
    }
    EXPECT_EQ(RowChars(after, 5, 67, 79), "\xDD\xDA" + std::string(9, '\xC4') + "\xBF\xDE");
    EXPECT_EQ(RowChars(after, 9, 67, 79), "\xDD\xC0" + std::string(9, '\xC4') + "\xD9\xDE");
    EXPECT_EQ(after.At(80, 9).character, ' ');
    // The cursor stands after column 79 of the last row, the colour white on black.
    EXPECT_EQ(after.cursorX, 80);
    EXPECT_EQ(after.cursorY, 9);
    EXPECT_EQ(platform.Screen().attr, 0x0F);
    test::ExpectTerminalShowsSame(after);
  }
}

TEST_F(DieFaceTest, ColoursTheLitPartAndTheRestAsTheTwoPiecesOfEachRow) {
  // Value 1: row 2 is lit up to the centre pip, rows 1 and 3 all the way.
  Run(ScreenReset);
  DrawDieFace(1, 2, 5);
  Snapshot shot = platform.Take();
  for (int c = 2; c <= 10; ++c) EXPECT_EQ(shot.At(2 + c, 6).attr, 0x3B) << c;
  for (int c = 2; c <= 5; ++c) EXPECT_EQ(shot.At(2 + c, 7).attr, 0x3B) << c;
  for (int c = 6; c <= 10; ++c) EXPECT_EQ(shot.At(2 + c, 7).attr, 0x30) << c;
  for (int c = 2; c <= 10; ++c) EXPECT_EQ(shot.At(2 + c, 9).attr, 0x30) << c;
  EXPECT_EQ(shot.At(2 + 11, 5).attr, 0x30);
}

class HelpTest : public ScreenTest {};

TEST_F(HelpTest, LinesAreWrittenWithLeadingSpacesWithinColumn72) {
  std::vector<Snapshot> shots = Run(ShowHelp, 2);
  const std::string& bytes = shots.back().callerBytes;
  // The caller's terminal shows each page as the console does (its blanks
  // over blanks on black need not be sent again).
  for (const Snapshot& shot : shots) test::ExpectTerminalShowsSame(shot);
  EXPECT_NE(bytes.find("FlintMARLIN is a dice game"), std::string::npos);
  for (int page = 0; page < 2; ++page) {
    // Leading blanks were written in the text's colour, not skipped.
    int row = page == 0 ? 5 : 2;
    for (int column = 1; column <= 8; ++column) EXPECT_EQ(shots[page].At(column, row).attr, 0x03) << column;
    for (int r = 1; r <= 23; ++r)
      for (int column = 73; column <= 80; ++column) EXPECT_EQ(shots[page].At(column, r).character, ' ') << column << "," << r;
  }
  EXPECT_EQ(RowChars(shots[0], 11, 66, 72), "rs G-J)");
}

}  // namespace
}  // namespace fm
