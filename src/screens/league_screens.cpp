#include "screens/league_screens.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"
#include "door/output.h"
#include "league/league.h"
#include "league/league_bulletin.h"
#include "screens/art.h"
#include "screens/record_frame.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {
namespace {

using league::Shown;
using league::Standings;

constexpr Colour kLabel{kBlue, kBlack};
constexpr int kRows = 10;     // places on a page, rows 12 to 21
constexpr int kFirstRow = 12;

// Every text from a league file passes Shown on its way to the screen (the
// league's reader refuses unprintable ones already).


void SayAt(int column, int row, const std::string& text) {
  DoorGotoXY(column, row);
  Say(text);
}

// Right-aligned so that it ends in column `last`.
void SayEndingAt(int last, int row, const std::string& text) {
  SayAt(std::max(11, last - static_cast<int>(text.size()) + 1), row, text);
}

void RankColour(int place) { DoorSetColor(place == 1 ? kWhite : kLightBlue, kBlack); }

std::vector<FrameText> Ranks(std::vector<FrameText> texts) {
  static constexpr std::string_view kRanks[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  for (int i = 0; i < kRows; ++i) {
    texts.push_back({kFirstRow + i, 15 - static_cast<int>(kRanks[i].size()), kRanks[i], kLabel});
  }
  return texts;
}

void Nothing(const char* what) {
  DoorSetColor(kDarkGrey, kBlack);
  SayAt(17, kFirstRow, what);
}

void End() {
  DoorGotoXY(34, 22);
  PauseKey();
}

void PlayersPage(const Standings& s, bool held) {
  ScreenReset();
  ShowRecordFrame(23, 24, "L E A G U E   S T A N D I N G S",
                  Ranks({{10, 20, "Name", kLabel}, {10, 48, "Board", kLabel}, {10, 63, "Score", kLabel}}));
  if (!held || s.players.empty()) Nothing(held ? "No players in the league yet" : "No league standings yet");
  for (int i = 0; held && i < kRows && i < static_cast<int>(s.players.size()); ++i) {
    const league::LeaguePlayer& p = s.players[static_cast<std::size_t>(i)];
    RankColour(i + 1);
    SayAt(17, kFirstRow + i, Shown(p.player.name, 30));
    SayAt(48, kFirstRow + i, Shown(s.boards[p.board].tag, 8));
    SayEndingAt(67, kFirstRow + i, PointsText(p.player.total));
  }
  End();
}

void BoardsPage(const Standings& s, bool held) {
  ScreenReset();
  ShowRecordFrame(23, 27, "L E A G U E   B O A R D S",
                  Ranks({{10, 17, "Board", kLabel}, {10, 27, "Address", kLabel}, {10, 44, "Players", kLabel},
                         {10, 62, "Points", kLabel}}));
  if (!held || s.boards.empty()) Nothing("No boards heard from yet");
  for (int i = 0; held && i < kRows && i < static_cast<int>(s.boards.size()); ++i) {
    const league::BoardLine& b = s.boards[static_cast<std::size_t>(i)];
    RankColour(i + 1);
    SayAt(17, kFirstRow + i, Shown(b.tag, 8));
    SayAt(27, kFirstRow + i, Shown(b.address, 16));
    SayEndingAt(50, kFirstRow + i, GroupThousands(IntegerText(static_cast<std::int32_t>(b.players))));
    SayEndingAt(67, kFirstRow + i, PointsText(b.points));
  }
  End();
}

void ChampionsPage(const Standings& s, bool held) {
  ScreenReset();
  ShowRecordFrame(23, 27, "L E A G U E   C H A M P S",
                  {{10, 13, "Month", kLabel}, {10, 22, "Name", kLabel}, {10, 52, "Board", kLabel},
                   {10, 63, "Score", kLabel}});
  if (!held || s.hallOfFame.empty()) Nothing("No month of the league has ended yet");
  // The newest month first.
  int row = kFirstRow;
  for (auto c = s.hallOfFame.rbegin(); held && c != s.hallOfFame.rend() && row < kFirstRow + kRows; ++c, ++row) {
    DoorSetColor(kYellow, kBlack);
    SayAt(13, row, std::string(kMonthNames[static_cast<std::size_t>(c->month.month - 1)]) + " " +
                       IntegerText(c->month.year));
    DoorSetColor(kLightBlue, kBlack);
    SayAt(22, row, Shown(c->name, 29));
    SayAt(52, row, Shown(c->tag, 8));
    SayEndingAt(67, row, PointsText(c->score));
  }
  End();
}

}  // namespace

void ShowLeagueStandings(const Standings& s, bool held) {
  PlayersPage(s, held);
  BoardsPage(s, held);
  ChampionsPage(s, held);
}

}  // namespace fm
