// The bytes of one whole turn to the caller (the bet S 100, the roll with
// its thirty tumbling faces, the result), next to the fewest bytes that draw
// the same frames. The turn runs through the door's real output on the fake
// platform, a caller connected; the frames are what a terminal (libvterm)
// shows at each flush, where the door waits. The limit draws each frame
// from the one before with perfect knowledge of the terminal: only the
// cells that change, runs joined across short gaps, the shortest cursor
// move to each run, the shortest colour change where the colour changes,
// and the cursor to its place at the end. Reports the medians over fifteen
// rolls and their ratio (the goal: at most 1.3).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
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
      if (at(before, c) == at(after, c)) {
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
        while (c + gap <= kColumns && at(before, c + gap) == at(after, c + gap)) ++gap;
        if (gap > 0) {
          if (c + gap > kColumns || gap >= 3) break;
          bool samePen = true;
          for (int g = 0; g < gap; ++g) samePen = samePen && at(after, c + g).pen == pen;
          if (!samePen) break;
          bytes += static_cast<std::size_t>(gap);
          c += gap;
          column = c;
          continue;
        }
        const Cell cell = at(after, c);
        bytes += PenCost(pen, cell.pen) + 1  /* a CP437 caller: one byte a cell */;
        pen = cell.pen;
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

TurnCount OneTurn(std::uint32_t seed) {
  FramePlatform platform;
  fm::DoorSession session{platform};
  fm::SetPlatform(&platform);
  fm::SetSession(&session);
  fm::ResetProgramState();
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
  game.SeedFromClock = false;
  game.GameSettings = fm::LoadGameSettings();
  fm::FindOrAddCaller(game);
  game.HighScoreTable = fm::LoadHighScores();
  game.HallOfFame = fm::LoadHallOfFame();
  game.CanPlay = true;
  fm::DailyReset(game);
  game.Seed(seed);
  for (char c : std::string("S100\rQ")) platform.PressKeys(std::string(1, c), 1000);
  fm::PlayTurns(game);
  platform.Flush();

  // The turn: from the bet key to the prompt for the next one.
  const std::size_t first = platform.keyFrames.front();
  const std::size_t last = platform.keyFrames.back();
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  auto feed = [&](const std::string& bytes) {
    const std::string utf8 = fm::Cp437TextToUtf8(bytes);
    vterm_input_write(vt, utf8.data(), utf8.size());
  };
  for (std::size_t i = 0; i < first; ++i) feed(platform.frames[i]);
  Frame before = Snapshot(vt);
  TurnCount count;
  Pen pen;  // what the last frame before the turn left is not counted
  int column = before.column, row = before.row;
  for (std::size_t i = first; i < last; ++i) {
    count.bytes += platform.frames[i].size();
    feed(platform.frames[i]);
    Frame after = Snapshot(vt);
    count.limit += LimitBetween(before, after, pen, column, row);
    before = after;
  }
  vterm_free(vt);
  fm::ResetProgramState();
  fm::SetSession(nullptr);
  fm::SetPlatform(nullptr);
  return count;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_TurnBytes(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "fm-turn-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  fs::current_path(dir);
  fs::create_directory("data");
  std::vector<double> bytes, limits;
  for (auto _ : state) {
    for (std::uint32_t seed = 1; seed <= 15; ++seed) {
      const TurnCount count = OneTurn(seed);
      bytes.push_back(static_cast<double>(count.bytes));
      limits.push_back(static_cast<double>(count.limit));
    }
  }
  const double b = Median(bytes), l = Median(limits);
  state.counters["turn_bytes"] = b;
  state.counters["limit_bytes"] = l;
  state.counters["ratio"] = b / l;
  state.counters["s_at_2400"] = b * 10 / 2400;
  state.counters["s_at_9600"] = b * 10 / 9600;
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(dir, ignored);
}

BENCHMARK(BM_TurnBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
