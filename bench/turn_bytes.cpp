// The bytes of three whole turns to the caller (each the bet A 10, the roll
// with its thirty tumbling faces, the result), each next to the fewest
// bytes that draw the same frames as a person sees them. The turns run
// through the door's real output on the fake platform, a caller connected;
// the frames are what a terminal (libvterm) shows at each flush, where the
// door waits, and a person sees of a blank cell only its background and of
// a full block only its foreground. The limit draws each frame from the
// one before with perfect knowledge of the terminal: only the cells that
// look different, runs joined across short gaps, the shortest cursor move
// to each run, the shortest colour change where what shows needs one, and
// the cursor to its place at the end. Reports each turn's bytes, its limit
// and their ratio, and the worst ratio (the goal: at most 1.3).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "door/com.h"
#include "door/door.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "base/cp437.h"
#include "platform/fake/fake_platform.h"
#include "game/game.h"
#include "game/program_flow.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 25, kColumns = 80;

class FramePlatform : public fm::FakePlatform {
 public:
  std::vector<std::string> frames;
  std::vector<std::size_t> keyFrames;  // the frame count when each key was read
  void Flush() override {
    FakePlatform::Flush();
    frames.push_back(line.sent.substr(cut_));
    cut_ = line.sent.size();
  }
  std::uint8_t ReadKey() override {
    Flush();
    keyFrames.push_back(frames.size());
    return FakePlatform::ReadKey();
  }

 private:
  std::size_t cut_ = 0;
};

struct Pen {
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
  bool operator==(const Pen&) const = default;
};
struct Cell {
  std::uint32_t character = ' ';
  Pen pen;
  bool operator==(const Cell&) const = default;
};
// What a person sees of a cell: a blank shows only its background, a full
// block only its foreground (its background too while it blinks).
bool LooksTheSame(const Cell& a, const Cell& b) {
  if (a.character != b.character) return false;
  if (a.character == ' ') return a.pen.bg == b.pen.bg && a.pen.blink == b.pen.blink;
  if (a.character == U'\u2588' && !a.pen.blink && !b.pen.blink) return a.pen.fg == b.pen.fg && a.pen.bold == b.pen.bold;
  return a.pen == b.pen;
}

// The pen that draws `cell` as it looks with the least change from `pen`.
Pen PenToDraw(const Pen& pen, const Cell& cell) {
  if (LooksTheSame(Cell{cell.character, pen}, cell)) return pen;
  Pen to = pen;
  if (cell.character == ' ') {
    to.bg = cell.pen.bg;
    to.blink = cell.pen.blink;
  } else if (cell.character == U'\u2588' && !cell.pen.blink) {
    to.fg = cell.pen.fg;
    to.bold = cell.pen.bold;
    to.blink = false;
  } else {
    to = cell.pen;
  }
  return to;
}

struct Frame {
  std::vector<Cell> cells = std::vector<Cell>(kRows * kColumns);
  int column = 1, row = 1;
};

Pen PenOf(const VTermScreenCell& c) {
  Pen p;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.fg)) p.fg = c.fg.indexed.idx;
  if (!VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && VTERM_COLOR_IS_INDEXED(&c.bg)) p.bg = c.bg.indexed.idx;
  p.bold = c.attrs.bold;
  p.blink = c.attrs.blink;
  return p;
}

Frame Snapshot(VTerm* vt) {
  VTermScreen* screen = vterm_obtain_screen(vt);
  Frame f;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell c{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
      Cell& cell = f.cells[static_cast<std::size_t>(row * kColumns + column)];
      cell.character = c.chars[0] == 0 ? ' ' : c.chars[0];
      cell.pen = PenOf(c);
      if (c.chars[0] == 0) cell.pen.bold = cell.pen.blink = false;
    }
  }
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  f.column = pos.col + 1;
  f.row = pos.row + 1;
  return f;
}

std::size_t Digits(int n) { return std::to_string(n).size(); }

// The shortest move between two places with the usual sequences.
std::size_t MoveCost(int fromColumn, int fromRow, int toColumn, int toRow) {
  if (fromColumn == toColumn && fromRow == toRow) return 0;
  std::size_t best = toColumn == 1 ? 3 + Digits(toRow) : 4 + Digits(toRow) + Digits(toColumn);
  auto forward = [](int n) -> std::size_t { return n == 0 ? 0 : n == 1 ? 3 : 3 + Digits(n); };
  auto across = [&](int from, int to) -> std::size_t {
    if (to >= from) return forward(to - from);
    return std::min(forward(from - to), 1 + forward(to - 1));  // back, or CR and on
  };
  if (fromRow == toRow) return std::min(best, across(fromColumn, toColumn));
  const int dy = std::abs(toRow - fromRow);
  best = std::min(best, (dy == 1 ? 3 : 3 + Digits(dy)) + across(fromColumn, toColumn));
  if (toRow > fromRow) best = std::min(best, 1 + static_cast<std::size_t>(dy) + across(1, toColumn));
  return best;
}

std::size_t PenCost(const Pen& from, const Pen& to) {
  if (from == to) return 0;
  std::size_t full = 4 + (to.blink ? 2 : 0) + (to.bold ? 2 : 0) + (to.fg >= 0 ? 3 : 0) + (to.bg >= 0 ? 3 : 0);
  const bool off = (from.bold && !to.bold) || (from.blink && !to.blink) || (from.fg >= 0 && to.fg < 0) || (from.bg >= 0 && to.bg < 0);
  if (off) return full;
  std::size_t changes = (to.blink && !from.blink ? 2 : 0) + (to.bold && !from.bold ? 2 : 0) + (to.fg != from.fg ? 3 : 0) +
                        (to.bg != from.bg ? 3 : 0);
  return std::min(full, 2 + changes);  // ESC [ ... m, less the first ';'
}

// The fewest bytes from one frame to the next, the pen carried from frame to frame.
std::size_t LimitBetween(const Frame& before, const Frame& after, Pen& pen, int& column, int& row) {
  std::size_t bytes = 0;
  for (int r = 1; r <= kRows; ++r) {
    int c = 1;
    while (c <= kColumns) {
      auto at = [&](const Frame& f, int cc) { return f.cells[static_cast<std::size_t>((r - 1) * kColumns + cc - 1)]; };
      if (LooksTheSame(at(before, c), at(after, c))) {
        ++c;
        continue;
      }
      bytes += MoveCost(column, row, c, r);
      column = c;
      row = r;
      // Writes the changed cells, and the unchanged ones in gaps shorter
      // than a move, to the end of the run.
      while (c <= kColumns) {
        int gap = 0;
        while (c + gap <= kColumns && LooksTheSame(at(before, c + gap), at(after, c + gap))) ++gap;
        if (gap > 0) {
          if (c + gap > kColumns || gap >= 3) break;
          bool samePen = true;
          for (int g = 0; g < gap; ++g) samePen = samePen && LooksTheSame(Cell{at(after, c + g).character, pen}, at(after, c + g));
          if (!samePen) break;
          bytes += static_cast<std::size_t>(gap);
          c += gap;
          column = c;
          continue;
        }
        const Pen to = PenToDraw(pen, at(after, c));
        bytes += PenCost(pen, to) + 1  /* a CP437 caller: one byte a cell */;
        pen = to;
        ++c;
        column = c;
      }
    }
  }
  bytes += MoveCost(column, row, after.column, after.row);
  column = after.column;
  row = after.row;
  return bytes;
}

struct TurnCount {
  std::size_t bytes = 0;
  std::size_t limit = 0;
};

constexpr int kTurns = 3;
constexpr std::string_view kBet = "A10\r";

std::vector<TurnCount> Turns(std::uint32_t seed) {
  FramePlatform platform;
  fm::DoorSession session{platform};
  fm::SetPlatform(&platform);
  fm::SetSession(&session);
  session.info.UserName = "Bench Caller";
  session.info.AnsiGraphics = true;
  session.info.BaudRate = 38400;
  session.info.SecurityLevel = 10;
  session.info.MinutesAllowed = 60;
  platform.ConnectLine();
  fm::ComOpen(1);
  platform.Screen().SetWindow(1, 1, fm::kScreenColumns, 23);
  fm::NoteDoorStart();

  fm::GameState game;
  game.SeedAtStart = false;
  game.GameSettings = fm::LoadGameSettings(game.Store);
  fm::FindOrAddCaller(game);
  game.HighScoreTable = fm::LoadHighScores(game.Store);
  game.HallOfFame = fm::LoadHallOfFame(game.Store);
  game.CanPlay = true;
  fm::DailyReset(game);
  game.Seed(seed);
  std::string keys;
  for (int t = 0; t < kTurns; ++t) keys += kBet;
  for (char c : keys + "Q") platform.PressKeys(std::string(1, c), 1000);
  fm::PlayTurns(game);
  platform.Flush();

  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  auto feed = [&](const std::string& bytes) {
    const std::string utf8 = fm::Cp437TextToUtf8(bytes);
    vterm_input_write(vt, utf8.data(), utf8.size());
  };
  // A turn: from its bet key to the prompt for the next one.
  std::vector<TurnCount> counts;
  std::size_t frame = 0;
  for (int t = 0; t < kTurns; ++t) {
    const std::size_t first = platform.keyFrames.at(static_cast<std::size_t>(t) * kBet.size());
    const std::size_t last = platform.keyFrames.at(static_cast<std::size_t>(t + 1) * kBet.size());
    for (; frame < first; ++frame) feed(platform.frames[frame]);
    Frame before = Snapshot(vt);
    TurnCount count;
    Pen pen;  // what the frames before the turn left is not counted
    int column = before.column, row = before.row;
    for (; frame < last; ++frame) {
      count.bytes += platform.frames[frame].size();
      feed(platform.frames[frame]);
      Frame after = Snapshot(vt);
      count.limit += LimitBetween(before, after, pen, column, row);
      before = after;
    }
    counts.push_back(count);
  }
  vterm_free(vt);
  fm::SetSession(nullptr);
  fm::SetPlatform(nullptr);
  return counts;
}

void BM_TurnBytes(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "fm-turn-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  fs::current_path(dir);
  fs::create_directory("data");
  std::vector<TurnCount> counts;
  for (auto _ : state) counts = Turns(1);
  double worst = 0;
  for (std::size_t t = 0; t < counts.size(); ++t) {
    const std::string turn = "turn" + std::to_string(t + 1);
    const double ratio = static_cast<double>(counts[t].bytes) / static_cast<double>(counts[t].limit);
    state.counters[turn + "_bytes"] = static_cast<double>(counts[t].bytes);
    state.counters[turn + "_limit"] = static_cast<double>(counts[t].limit);
    state.counters[turn + "_ratio"] = ratio;
    worst = std::max(worst, ratio);
  }
  state.counters["worst_ratio"] = worst;
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(dir, ignored);
}

BENCHMARK(BM_TurnBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
