#include "screens/league_screens.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/format.h"
#include "door/output.h"
#include "league/league.h"
#include "league/league_bulletin.h"
#include "screens/art.h"
#include "screens/record_frame.h"
#include "text/say.h"

namespace fm {
namespace {

using league::BoardLine;
using league::Shown;
using league::Standings;

constexpr Colour kLabel{kBlue, kBlack};
constexpr int kRows = 10;  // entries on a page, rows 12 to 21
constexpr int kFirstRow = 12;
constexpr int kLastColumn = 68;  // of the frame's open area
constexpr int kScoreEnd = 59;    // where scores end on a page with a tag column behind them
constexpr int kTagColumn = 61;
// Every text from a league file passes Shown on its way to the screen (the
// league's reader refuses unprintable ones already).

void SayAt(int column, int row, const std::string& text) {
  DoorGotoXY(column, row);
  Say(text);
}

// Right-aligned so that it ends in column `last`.
void SayEndingAt(int last, int row, const std::string& text) {
  // With last 67, the five characters of "1,234" start in column 63. Column 11 is the frame's
  // first open column, so a very long text runs past `last` rather than over the left edge.
  SayAt(std::max(11, last - static_cast<int>(text.size()) + 1), row, text);
}

std::string Number(std::uint64_t n) { return GroupThousands(std::to_string(n)); }

// A title with its letters spaced, as the frames' titles are, and the
// column that centres it in the frame's title box.
std::string Spaced(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!out.empty()) out += ' ';
    out += c == ' ' ? ' ' : AsciiUpper(c);
  }
  return out;
}
int TitleColumn(const std::string& title) { return 39 - static_cast<int>(title.size()) / 2; }

void Nothing(const std::string& what) {
  DoorSetColor(kDarkGrey, kBlack);
  SayAt(17, kFirstRow, what);
}

// Pages of `count` entries, ten to a page, each ending at the pause
// prompt: `frame` draws a page's frame, `row` one entry. False when the
// caller left the league's pages with Q at a pause.
bool Pages(std::size_t count, const std::function<void()>& frame, const std::function<void(std::size_t, int)>& row,
           const std::string& none) {
  const std::size_t pages = std::max<std::size_t>(1, (count + kRows - 1) / kRows);
  for (std::size_t page = 0; page < pages; ++page) {
    ScreenReset();
    frame();
    if (count == 0) Nothing(none);
    for (std::size_t i = page * kRows; i < count && i < (page + 1) * kRows; ++i) {
      row(i, kFirstRow + static_cast<int>(i - page * kRows));
    }
    if (pages > 1) {
      DoorSetColor(kDarkGrey, kBlack);
      SayAt(12, 22, "Page " + Number(page + 1) + " of " + Number(pages));
    }
    DoorGotoXY(34, 22);
    if (AsciiUpper(static_cast<char>(PauseKey())) == 'Q') return false;
  }
  return true;
}

// The column where the places of a page end: room for the widest of them.
int PlaceEnd(std::uint32_t widest) { return 10 + std::max(4, static_cast<int>(Number(widest).size())); }

// A player's row: the place, the name, the score ending in `scoreEnd` and,
// when given, the board's tag behind it. The name gives way to a long
// score: nothing runs into anything.
void PlayerRow(int row, int placeEnd, std::uint32_t place, const league::PlayerLine& p, int scoreEnd,
               const std::string& tag) {
  DoorSetColor(kBlue, kBlack);
  SayEndingAt(placeEnd, row, Number(place));
  DoorSetColor(place == 1 ? kWhite : kLightBlue, kBlack);
  const std::string score = PointsText(p.total);
  const int nameColumn = placeEnd + 3;
  const int room = scoreEnd - static_cast<int>(score.size()) - 1 - nameColumn;
  SayAt(nameColumn, row, Shown(p.name, static_cast<std::size_t>(std::clamp(room, 0, 30))));
  SayEndingAt(scoreEnd, row, score);
  if (!tag.empty()) SayAt(kTagColumn, row, Shown(tag, 8));
}

std::vector<FrameText> PlayerLabels(int nameColumn, bool withTag) {
  std::vector<FrameText> labels{{10, nameColumn, "Name", kLabel},
                                {10, (withTag ? kScoreEnd : kLastColumn) - 4, "Score", kLabel}};
  if (withTag) labels.push_back({10, kTagColumn, "Board", kLabel});
  return labels;
}

bool PlayersPages(const Standings& s, bool held) {
  const std::size_t count = held ? s.players.size() : 0;
  std::uint32_t lastShown = 0;
  return Pages(
      count,
      [&] {
        const std::string title = "L E A G U E   S T A N D I N G S";
        ShowRecordFrame(23, TitleColumn(title), title, PlayerLabels(17, true));
        if (held && s.leaguePlayers > s.players.size()) {
          DoorSetColor(kDarkGrey, kBlack);
          SayAt(12, 9, "The best " + Number(s.players.size()) + " of " + Number(s.leaguePlayers) + " players");
        }
      },
      [&](std::size_t i, int row) {
        const league::LeaguePlayer& p = s.players[i];
        if (i % kRows == 0) lastShown = static_cast<std::uint32_t>(std::min(count, i + kRows));
        PlayerRow(row, PlaceEnd(lastShown), static_cast<std::uint32_t>(i + 1), p.player, kScoreEnd,
                  s.boards[p.board].tag);
      },
      held ? "No players in the league yet" : "No league standings yet");
}

// A board's page: its line, then its players with their league places (for
// this board all of them, for another those among the league's best).
bool BoardPages(const Standings& s, std::size_t board, const std::vector<league::PlacedPlayer>& players, bool own) {
  const BoardLine& b = s.boards[board];
  const std::string title = "B O A R D   " + Spaced(Shown(b.tag, 8));
  const std::uint32_t widest = players.empty() ? 0 : players.back().place;
  std::string none = own ? "Its players' places come with the next standings"
                         : "None of its players among the league's best " + Number(s.players.size());
  if (b.players == 0) none = "No players this month";
  return Pages(
      players.size(),
      [&] {
        ShowRecordFrame(23, TitleColumn(title), title, PlayerLabels(PlaceEnd(widest) + 3, false));
        DoorSetColor(kLightCyan, kBlack);
        SayAt(12, 9,
              Shown(Number(board + 1) + " of " + Number(s.boards.size()) + " boards, " + b.address + ", " +
                        Number(b.players) + " players, " + PointsText(b.points) + " points",
                    56));
      },
      [&](std::size_t i, int row) {
        PlayerRow(row, PlaceEnd(widest), players[i].place, players[i].player, kLastColumn, {});
      },
      none);
}

bool BoardsPages(const Standings& s, bool held) {
  const std::size_t count = held ? s.boards.size() : 0;
  const int placeEnd = PlaceEnd(static_cast<std::uint32_t>(count));
  const int tag = placeEnd + 3, playersEnd = tag + 15, address = playersEnd + 2;
  return Pages(
      count,
      [&] {
        const std::string title = "L E A G U E   B O A R D S";
        ShowRecordFrame(23, TitleColumn(title), title,
                        {{10, tag, "Board", kLabel}, {10, playersEnd - 6, "Players", kLabel},
                         {10, address, "Address", kLabel}, {10, kLastColumn - 5, "Points", kLabel}});
      },
      [&](std::size_t i, int row) {
        const BoardLine& b = s.boards[i];
        DoorSetColor(kBlue, kBlack);
        SayEndingAt(placeEnd, row, Number(i + 1));
        DoorSetColor(i == 0 ? kWhite : kLightBlue, kBlack);
        SayAt(tag, row, Shown(b.tag, 8));
        SayEndingAt(playersEnd, row, Number(b.players));
        const std::string points = PointsText(b.points);
        const int room = kLastColumn - static_cast<int>(points.size()) - 1 - address;
        SayAt(address, row, Shown(b.address, static_cast<std::size_t>(std::clamp(room, 0, 16))));
        SayEndingAt(kLastColumn, row, points);
      },
      "No boards heard from yet");
}

bool ChampionsPages(const Standings& s, bool held) {
  const std::size_t count = held ? s.hallOfFame.size() : 0;
  return Pages(
      count,
      [&] {
        const std::string title = "L E A G U E   C H A M P S";
        ShowRecordFrame(23, TitleColumn(title), title,
                        {{10, 13, "Month", kLabel}, {10, 22, "Name", kLabel}, {10, kScoreEnd - 4, "Score", kLabel},
                         {10, kTagColumn, "Board", kLabel}});
      },
      [&](std::size_t i, int row) {
        // The newest month first.
        const league::Champion& c = s.hallOfFame[s.hallOfFame.size() - 1 - i];
        DoorSetColor(kYellow, kBlack);
        SayAt(13, row, std::string(kMonthNames[static_cast<std::size_t>(c.month.month - 1)]) + " " +
                           IntegerText(c.month.year));
        DoorSetColor(kLightBlue, kBlack);
        const std::string score = PointsText(c.score);
        const int room = kScoreEnd - static_cast<int>(score.size()) - 1 - 22;
        SayAt(22, row, Shown(c.name, static_cast<std::size_t>(std::clamp(room, 0, 29))));
        SayEndingAt(kScoreEnd, row, score);
        SayAt(kTagColumn, row, Shown(c.tag, 8));
      },
      "No month of the league has ended yet");
}

// The players of another board among the league's best, with their places.
std::vector<league::PlacedPlayer> BestOfBoard(const Standings& s, std::size_t board) {
  std::vector<league::PlacedPlayer> players;
  for (std::size_t i = 0; i < s.players.size(); ++i) {
    if (s.players[i].board == board) players.push_back({static_cast<std::uint32_t>(i + 1), s.players[i].player});
  }
  return players;
}

}  // namespace

void ShowLeagueStandings(const Standings& s, bool held, const std::vector<league::PlacedPlayer>& own) {
  std::size_t ownBoard = s.boards.size();
  for (std::size_t b = 0; b < s.boards.size(); ++b) {
    if (!s.recipient.empty() && s.boards[b].address == s.recipient) ownBoard = b;
  }
  if (!PlayersPages(s, held)) return;
  if (ownBoard < s.boards.size() && !BoardPages(s, ownBoard, own, true)) return;
  if (!BoardsPages(s, held) || !ChampionsPages(s, held)) return;
  for (std::size_t b = 0; b < s.boards.size(); ++b) {
    if (b != ownBoard && !BoardPages(s, b, BestOfBoard(s, b), false)) return;
  }
}

}  // namespace fm
