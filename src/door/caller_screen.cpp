#include "door/caller_screen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace fm {

namespace {

using namespace caller_screen;
constexpr std::uint8_t kEsc = 27;
// Longer sequences are not the door's own: they pass as they are.
constexpr std::size_t kLongestSequence = 32;

// An erased cell takes the colours of the pen that erased it; whether it
// takes the attributes too differs between terminals, which shows only
// where the pen blinks.
Cell ErasedCell(Pen pen, bool penKnown) {
  const bool blink = pen.blink;
  pen.bold = false;
  pen.blink = false;
  return Cell{' ', pen, penKnown && !blink};
}

constexpr std::uint8_t kFullBlock = 0xDB;

// Whether `character` drawn in pen `a` looks as it does in pen `b`: a blank
// shows only its background, a full block only its foreground (and its
// background too while it blinks).
inline bool LooksTheSame(std::uint8_t character, const Pen& a, const Pen& b) {
  if (character == ' ') return a.bg == b.bg && a.blink == b.blink;
  if (character == kFullBlock && !a.blink && !b.blink) return a.fg == b.fg && a.bold == b.bold;
  return a == b;
}

inline bool LooksTheSame(const Cell& a, const Cell& b) {
  return a.known && b.known && a.character == b.character && LooksTheSame(a.character, a.pen, b.pen);
}

// The few bytes of one cursor move or pen change, built without the heap.
// The longest the door builds is a return and 24 line feeds and a move
// within the row.
struct Sequence {
  std::array<char, 40> bytes{};
  std::size_t length = 0;
  std::size_t size() const { return length; }
  std::string_view view() const { return {bytes.data(), length}; }
  Sequence& operator+=(char c) {
    if (length < bytes.size()) bytes[length++] = c;
    return *this;
  }
  Sequence& operator+=(std::string_view text) {
    for (char c : text) *this += c;
    return *this;
  }
  Sequence& operator+=(const Sequence& more) { return *this += more.view(); }
  // A number of up to four digits, as the screen's rows and columns are.
  void Number(int n) {
    if (n >= 1000) *this += static_cast<char>('0' + n / 1000 % 10);
    if (n >= 100) *this += static_cast<char>('0' + n / 100 % 10);
    if (n >= 10) *this += static_cast<char>('0' + n / 10 % 10);
    *this += static_cast<char>('0' + n % 10);
  }
};

Sequence Csi(int count, char final) {
  Sequence s;
  s += "\x1b[";
  if (count != 1) s.Number(count);
  s += final;
  return s;
}

Sequence PositionSequence(int column, int row) {
  Sequence s;
  s += "\x1b[";
  if (column == 1 && row == 1) {
    s += 'H';
    return s;
  }
  s.Number(row);
  if (column != 1) {
    s += ';';
    s.Number(column);
  }
  s += 'H';
  return s;
}

// A sequence's numbers; the door's own have at most five.
struct Numbers {
  // FinishSequence reads numbers only from sequences of at most 32 bytes. Less ESC, "[" and the
  // final byte that leaves 29, which hold at most 15 numbers with their semicolons, so 16 places
  // are enough.
  static constexpr std::size_t kMost = 16;
  std::array<int, kMost> values{};
  std::size_t count = 0;
  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  int operator[](std::size_t i) const { return values[i]; }
  int front() const { return values[0]; }
  const int* begin() const { return values.data(); }
  const int* end() const { return values.data() + count; }
  bool push_back(int n) {
    if (count == kMost) return false;
    values[count++] = n;
    return true;
  }
};

// The numbers of a sequence's parameters; false when the parameters hold
// anything but digits and semicolons, or an empty number.
bool ReadNumbers(std::string_view parameters, Numbers& numbers) {
  numbers.count = 0;
  // No parameters is a success with no numbers; each sequence then applies its own default. "5;"
  // and "1;;2" fail, and the sequence is passed on unfollowed.
  if (parameters.empty()) return true;
  int value = 0;
  bool digits = false;
  for (char c : parameters) {
    if (c >= '0' && c <= '9') {
      // Further digits are ignored once the value has reached 10000, so it cannot overflow:
      // "123456" is read as 12345.
      if (value < 10000) value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits) {
      if (!numbers.push_back(value)) return false;
      value = 0;
      digits = false;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  return numbers.push_back(value);
}

bool ChangesPen(const Numbers& numbers) {
  for (int n : numbers) {
    // One code outside this list makes the whole sequence unfollowed, as the pen could no longer
    // be told from the model.
    if (!(n == 0 || n == 1 || n == 5 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47))) return false;
  }
  return true;
}

// The bytes of a sequence after ESC "[": parameters and intermediates,
// then the final byte.
bool IsParameterOrIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// The length of the sequence at the front of `text` (from its ESC) when it
// ends there as SequenceByte would end it, with a final byte; else 0.
std::size_t EndedSequenceLength(std::string_view text) {
  if (text.size() < 3 || text[1] != '[') return 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (IsFinal(c)) return i + 1;
    if (!IsParameterOrIntermediate(c)) return 0;
  }
  return 0;
}

// The drawing of one piece of the stream on the model of one terminal.
struct Model {
  CallerScreen& terminal;

  Cell& At(int column, int row) {
    // Columns and rows count from 1 and the cells are stored row by row: column 5 of row 2 is
    // index kColumns + 4. Nothing is checked here, so callers must keep both within the screen.
    return terminal.cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }

  void ForgetCells() {
    // Spares the walk over all cells when text is passed on unlocated and this is called for each
    // byte. It relies on anyKnown being set wherever a cell becomes known, as Know and
    // EraseDisplay do.
    if (!terminal.anyKnown) return;
    for (Cell& cell : terminal.cells) cell.known = false;
    terminal.anyKnown = false;
  }

  void Know(Cell& cell, const Cell& now) {
    cell = now;
    terminal.anyKnown = terminal.anyKnown || now.known;
  }

  void Unlocate() {
    // Two places are kept: the wanted one, which counts while `located` is set, and the terminal's
    // real one, which counts while `cursorKnown` is set. A later ESC [ H sequence restores the
    // first; the second stays unknown until MoveCursor has sent an absolute position.
    terminal.located = false;
    terminal.cursorKnown = false;
    terminal.drifting = false;
  }

  // The byte at `column` moved the cursor by none or one.
  void Drift(int column, int row) {
    // Must come first, as it also clears `drifting`. From here on the cursor is somewhere from
    // driftFrom to driftFurthest: after a doubtful byte at column 10, at 10 or 11.
    Unlocate();
    terminal.drifting = true;
    terminal.driftRow = row;
    terminal.driftFrom = column;
    terminal.driftFurthest = column + 1;
    // Rows begin at 1, so 0 means that no row has been cleared yet and the next DriftOn will clear
    // one.
    terminal.driftClearedRow = 0;
    At(column, row).known = false;
  }

  // One more byte drawn while drifting, somewhere from driftFrom on.
  void DriftOn() {
    // The rest of the row is forgotten once for a run of bytes. It is done again only when a move
    // has led to another row or to the left of the part already cleared.
    if (terminal.driftClearedFrom > terminal.driftFrom || terminal.driftClearedRow != terminal.driftRow) {
      for (int c = terminal.driftFrom; c <= kColumns; ++c) At(c, terminal.driftRow).known = false;
      terminal.driftClearedFrom = terminal.driftFrom;
      terminal.driftClearedRow = terminal.driftRow;
    }
    if (++terminal.driftFurthest < kColumns) return;
    ForgetCells();  // it may have reached the last column and wrapped
    terminal.drifting = false;
  }

  // A cursor move while drifting: the row stays known, the columns as
  // uncertain as they were. False when that cannot be followed.
  bool DriftBy(char final, int count) {
    switch (final) {
      case 'A':
        terminal.driftRow = std::max(1, terminal.driftRow - count);
        return true;
      case 'B':
        if (terminal.driftRow + count > kRows) return false;
        terminal.driftRow += count;
        return true;
      case 'C':
        // Both ends shift and stop at the edge, so the true column stays between them: 10 to 11
        // moved right by 5 becomes 15 to 16.
        terminal.driftFrom = std::min(kColumns, terminal.driftFrom + count);
        terminal.driftFurthest = std::min(kColumns, terminal.driftFurthest + count);
        return true;
      default:
        terminal.driftFrom = std::max(1, terminal.driftFrom - count);
        terminal.driftFurthest = std::max(1, terminal.driftFurthest - count);
        return true;
    }
  }

  // A byte of the low control range on a CP437 line.
  bool IsUncertainGlyph(std::uint8_t c) {
    return !terminal.utf8 && c >= 1 && c < 0x20 && c != 7 && c != 8 && c != 9 && c != 10 && c != 12 && c != 13 &&
           c != kEsc;
  }

  // A byte that takes one cell on the caller's terminal.
  bool IsGlyph(std::uint8_t c) {
    if (!terminal.utf8) return c >= 0x20 && c != 0x7F;
    switch (c) {
      case 0x00:
      case 0x07:
      case 0x08:
      case 0x09:
      case 0x0A:
      case 0x0C:
      case 0x0D:
      case 0x1B:
      case 0x7F:
        return false;
      default:
        return true;
    }
  }

  // A cell that, written again in the terminal's pen, shows the same; one
  // byte on the line.
  bool Rewritable(const Cell& cell) {
    return cell.known && terminal.penKnown && LooksTheSame(cell.character, cell.pen, terminal.pen) &&
           IsGlyph(cell.character) &&
           (!terminal.utf8 || cell.character < 0x80);
  }

  // From one column to another within a row: a move, or writing again the
  // cells passed over, whichever is shorter.
  Sequence Across(int row, int from, int to) {
    if (to == from) return {};
    if (to > from) {
      Sequence best = Csi(to - from, 'C');
      if (static_cast<std::size_t>(to - from) < best.size()) {
        Sequence again;
        for (int column = from; column < to; ++column) {
          const Cell& cell = At(column, row);
          if (!Rewritable(cell)) return best;
          again += static_cast<char>(cell.character);
        }
        best = again;
      }
      return best;
    }
    Sequence best = Csi(from - to, 'D');
    Sequence viaReturn;
    viaReturn += '\r';
    viaReturn += Across(row, 1, to);
    return viaReturn.size() < best.size() ? viaReturn : best;
  }

  Sequence Move() {
    const int column = terminal.wantColumn, row = terminal.wantRow;
    Sequence best = PositionSequence(column, row);
    if (!terminal.cursorKnown) return best;
    auto consider = [&](const Sequence& candidate) {
      if (candidate.size() < best.size()) best = candidate;
    };
    if (row == terminal.row) {
      consider(Across(row, terminal.column, column));
    } else {
      Sequence vertical = Csi(std::abs(row - terminal.row), row < terminal.row ? 'A' : 'B');
      vertical += Across(row, terminal.column, column);
      consider(vertical);
      // Line feeds above row 24 never scroll.
      const auto feeds = static_cast<std::size_t>(row - terminal.row);
      if (row > terminal.row && 1 + feeds < best.size()) {
        Sequence viaFeeds;
        viaFeeds += '\r';
        for (std::size_t i = 0; i < feeds; ++i) viaFeeds += '\n';
        viaFeeds += Across(row, 1, column);
        consider(viaFeeds);
      }
    }
    return best;
  }

  void MoveCursor(std::string& out) {
    out += Move().view();
    terminal.cursorKnown = true;
    terminal.column = terminal.wantColumn;
    terminal.row = terminal.wantRow;
  }

  // The whole pen from a reset, or only what changes when that is
  // shorter and turns nothing off.
  void ChangePen(const Pen& want, std::string& out) {
    const Pen& now = terminal.pen;
    auto colourLength = [](std::int8_t c) -> std::size_t { return c >= 0 ? 3 : 0; };
    const std::size_t whole = 4 + (want.blink ? 2 : 0) + (want.bold ? 2 : 0) + colourLength(want.fg) + colourLength(want.bg);
    const bool turnsSomethingOff = (now.bold && !want.bold) || (now.blink && !want.blink) ||
                                   (now.fg >= 0 && want.fg < 0) || (now.bg >= 0 && want.bg < 0);
    const bool blinkOn = want.blink && !now.blink, boldOn = want.bold && !now.bold;
    const bool fgChanges = want.fg != now.fg, bgChanges = want.bg != now.bg;
    // "ESC [" and "m" around the changes, less the first one's ";".
    const std::size_t changes = 2 + (blinkOn ? 2 : 0) + (boldOn ? 2 : 0) + (fgChanges ? 3 : 0) + (bgChanges ? 3 : 0);
    const bool onlyChanges = terminal.penKnown && !turnsSomethingOff && changes > 2 && changes < whole;
    Sequence s;
    s += onlyChanges ? "\x1b[" : "\x1b[0;";
    auto colour = [&](char layer, std::int8_t c) {
      s += layer;
      s += static_cast<char>('0' + c);
      s += ';';
    };
    if (onlyChanges ? blinkOn : want.blink) s += "5;";
    if (onlyChanges ? boldOn : want.bold) s += "1;";
    if (onlyChanges ? fgChanges : want.fg >= 0) colour('3', want.fg);
    if (onlyChanges ? bgChanges : want.bg >= 0) colour('4', want.bg);
    s.bytes[s.length - 1] = 'm';
    out += s.view();
    terminal.pen = want;
    terminal.penKnown = true;
  }

  std::size_t Index(int column, int row) { return static_cast<std::size_t>((row - 1) * kColumns + (column - 1)); }

  // What the cell will show at the next wait.
  const Cell& Showing(int column, int row) {
    const std::size_t i = Index(column, row);
    return terminal.isHeld[i] ? terminal.held[i] : terminal.cells[i];
  }

  void Hold(int column, int row, const Cell& cell) {
    const std::size_t i = Index(column, row);
    terminal.held[i] = cell;
    terminal.isHeld[i] = true;
    terminal.heldFirstRow = std::min(terminal.heldFirstRow, row);
    terminal.heldLastRow = std::max(terminal.heldLastRow, row);
  }

  void DropHeld() {
    for (int row = terminal.heldFirstRow; row <= terminal.heldLastRow; ++row)
      std::fill_n(terminal.isHeld.begin() + static_cast<std::ptrdiff_t>(Index(1, row)), kColumns, false);
    terminal.heldFirstRow = kRows + 1;
    terminal.heldLastRow = 0;
  }

  // The held characters, row by row, where they change what shows; the
  // stream's cursor and pen stay as they were chosen. The characters that
  // need no move and no pen change go out together.
  void SendHeld(std::string& out) {
    const int wantColumn = terminal.wantColumn, wantRow = terminal.wantRow;
    std::array<char, kColumns> run;
    std::size_t runLength = 0;
    auto sendRun = [&] {
      out.append(run.data(), runLength);
      runLength = 0;
    };
    for (int row = terminal.heldFirstRow; row <= terminal.heldLastRow; ++row) {
      const std::size_t rowStart = Index(1, row);
      bool* const isHeld = terminal.isHeld.data() + rowStart;
      const Cell* const held = terminal.held.data() + rowStart;
      Cell* const cells = terminal.cells.data() + rowStart;
      for (std::size_t k = 0;; ++k) {
        k = static_cast<std::size_t>(std::find(isHeld + k, isHeld + kColumns, true) - isHeld);
        if (k == kColumns) break;
        isHeld[k] = false;
        const Cell& cell = held[k];
        if (LooksTheSame(cells[k], cell)) continue;
        const int column = static_cast<int>(k) + 1;
        if (!(terminal.cursorKnown && terminal.column == column && terminal.row == row)) {
          sendRun();
          terminal.wantColumn = column;
          terminal.wantRow = row;
          MoveCursor(out);
        }
        if (!(terminal.penKnown && (terminal.pen == cell.pen || LooksTheSame(cell.character, terminal.pen, cell.pen)))) {
          sendRun();
          ChangePen(cell.pen, out);
        }
        run[runLength++] = static_cast<char>(cell.character);
        Know(cells[k], Cell{cell.character, terminal.pen, true});
        terminal.column = column + 1;
      }
      sendRun();
    }
    terminal.heldFirstRow = kRows + 1;
    terminal.heldLastRow = 0;
    terminal.wantColumn = wantColumn;
    terminal.wantRow = wantRow;
  }

  // Before any other bytes go out.
  void SendHeldFirst(std::string& out) {
    if (terminal.heldLastRow != 0) SendHeld(out);
  }

  // Both checked for every character drawn, so kept small enough to inline.
  void SyncCursor(std::string& out) {
    SendHeldFirst(out);
    if (terminal.located &&
        !(terminal.cursorKnown && terminal.column == terminal.wantColumn && terminal.row == terminal.wantRow))
      MoveCursor(out);
  }

  void SyncPen(std::string& out) {
    SendHeldFirst(out);
    if (terminal.wantPenKnown && !(terminal.penKnown && terminal.pen == terminal.wantPen))
      ChangePen(terminal.wantPen, out);
  }

  // Only as far as `character` shows the difference.
  void SyncPenFor(std::uint8_t character, std::string& out) {
    SendHeldFirst(out);
    if (terminal.wantPenKnown && !(terminal.penKnown && LooksTheSame(character, terminal.pen, terminal.wantPen)))
      ChangePen(terminal.wantPen, out);
  }

  // The cell as the terminal now draws `character` where the stream draws
  // it in its pen.
  Cell Drawn(std::uint8_t character) { return Cell{character, terminal.pen, terminal.wantPenKnown && terminal.penKnown}; }

  // Bytes whose effect cannot be followed: what is held back goes first, then
  // the bytes as they are, and the cursor's place is unknown from then on.
  void PassUnfollowed(std::string_view bytes, bool cellsLost, bool penLost, std::string& out) {
    // The flags say what the bytes may have altered besides the cursor. A caller that passes false
    // for `cellsLost` claims that no cell changes; a wrong claim would make Glyph skip characters
    // that are not on the screen.
    SyncCursor(out);
    SyncPen(out);
    out += bytes;
    Unlocate();
    if (cellsLost) ForgetCells();
    if (penLost) {
      terminal.penKnown = false;
      terminal.wantPenKnown = false;
    }
  }

  // The glyphs at the front of `text` (one at least): those drawn in known
  // cells and colours are held back together, up to the last column.
  std::size_t Glyphs(std::string_view text, std::string& out) {
    const int room = kColumns - terminal.wantColumn;
    if (!terminal.located || !terminal.wantPenKnown || room <= 0) {
      Glyph(static_cast<std::uint8_t>(text[0]), out);
      return 1;
    }
    const Pen pen = terminal.wantPen;
    const std::size_t start = Index(terminal.wantColumn, terminal.wantRow);
    const std::size_t most = std::min(text.size(), static_cast<std::size_t>(room));
    bool held = false;
    std::size_t n = 0;
    for (; n < most; ++n) {
      const auto c = static_cast<std::uint8_t>(text[n]);
      if (!IsGlyph(c)) break;
      const std::size_t i = start + n;
      const Cell& showing = terminal.isHeld[i] ? terminal.held[i] : terminal.cells[i];
      if (showing.known && showing.character == c && LooksTheSame(c, showing.pen, pen)) continue;
      terminal.held[i] = Cell{c, pen, true};
      terminal.isHeld[i] = true;
      held = true;
    }
    if (held) {
      terminal.heldFirstRow = std::min(terminal.heldFirstRow, terminal.wantRow);
      terminal.heldLastRow = std::max(terminal.heldLastRow, terminal.wantRow);
    }
    terminal.wantColumn += static_cast<int>(n);
    return n;
  }

  void Glyph(std::uint8_t c, std::string& out) {
    if (!terminal.located) {
      SyncPen(out);
      out += static_cast<char>(c);
      if (terminal.drifting)
        DriftOn();
      else
        ForgetCells();
      return;
    }
    const Cell drawn{c, terminal.wantPen, terminal.wantPenKnown};
    // After the last column terminals differ in where the cursor goes.
    const bool lastColumn = terminal.wantColumn == kColumns;
    if (!lastColumn && drawn.known) {
      if (!LooksTheSame(Showing(terminal.wantColumn, terminal.wantRow), drawn))
        Hold(terminal.wantColumn, terminal.wantRow, drawn);
      ++terminal.wantColumn;
      return;
    }
    Cell& cell = At(terminal.wantColumn, terminal.wantRow);
    SyncCursor(out);
    SyncPenFor(c, out);
    out += static_cast<char>(c);
    Know(cell, Drawn(c));
    if (lastColumn) {
      Unlocate();
      return;
    }
    terminal.column = ++terminal.wantColumn;
  }

  void ControlByte(std::uint8_t c, std::string& out) {
    switch (c) {
      case 7:
        out += static_cast<char>(c);
        return;
      case '\r':
        if (terminal.located) {
          terminal.wantColumn = 1;
        } else {
          SendHeldFirst(out);
          out += static_cast<char>(c);
          if (terminal.drifting) {
            terminal.drifting = false;
            terminal.located = terminal.cursorKnown = true;
            terminal.column = terminal.wantColumn = 1;
            terminal.row = terminal.wantRow = terminal.driftRow;
          }
        }
        return;
      case '\n':
        if (terminal.located && terminal.wantRow < kRows)
          ++terminal.wantRow;
        else
          PassUnfollowed("\n", true, false, out);  // it may scroll
        return;
      case '\b':
        if (terminal.located && terminal.wantColumn > 1)
          --terminal.wantColumn;
        else
          PassUnfollowed("\b", false, false, out);
        return;
      default: {
        if (IsUncertainGlyph(c) && (terminal.located || terminal.drifting)) {
          SyncCursor(out);
          SyncPen(out);
          out += static_cast<char>(c);
          if (terminal.located)
            Drift(terminal.column, terminal.row);
          else
            DriftOn();
          return;
        }
        // A tab, a form feed, or a byte some terminals draw and others drop.
        const char byte = static_cast<char>(c);
        PassUnfollowed(std::string_view(&byte, 1), true, false, out);
        return;
      }
    }
  }

  void SelectGraphicRendition(Numbers numbers, std::string& out) {
    if (numbers.empty()) numbers.push_back(0);
    if (!terminal.wantPenKnown && numbers.front() != 0) {
      SendHeldFirst(out);
      out += terminal.sequence;  // on a colour not known, the change itself
      return;
    }
    Pen& pen = terminal.wantPen;
    for (int n : numbers) {
      if (n == 0) {
        pen = Pen{};
        terminal.wantPenKnown = true;
      } else if (n == 1) {
        pen.bold = true;
      } else if (n == 5) {
        pen.blink = true;
      } else if (n < 40) {
        pen.fg = static_cast<std::int8_t>(n - 30);
      } else {
        pen.bg = static_cast<std::int8_t>(n - 40);
      }
    }
  }

  void CursorPosition(const Numbers& numbers, std::string& out) {
    int row = 1, column = 1;
    if (numbers.size() >= 1) row = numbers[0];
    if (numbers.size() >= 2) column = numbers[1];
    // A position off the modelled screen, or a 0, is left to the terminal, and the place is
    // unknown afterwards. The cells are kept, as a move alone changes none.
    if (numbers.size() > 2 || row < 1 || row > kRows || column < 1 || column > kColumns) {
      PassUnfollowed(terminal.sequence, false, false, out);
      return;
    }
    terminal.located = true;
    terminal.drifting = false;
    terminal.wantColumn = column;
    terminal.wantRow = row;
  }

  void CursorMove(char final, const Numbers& numbers, std::string& out) {
    const int count = numbers.empty() ? 1 : numbers[0];
    if (numbers.size() > 1 || count < 1) {
      PassUnfollowed(terminal.sequence, false, false, out);
      return;
    }
    if (!terminal.located) {
      SendHeldFirst(out);
      out += terminal.sequence;
      if (terminal.drifting && !DriftBy(final, count)) {
        ForgetCells();
        terminal.drifting = false;
      }
      return;
    }
    switch (final) {
      case 'A':
        terminal.wantRow = std::max(1, terminal.wantRow - count);
        break;
      case 'B':
        if (terminal.wantRow + count > kRows) {
          PassUnfollowed(terminal.sequence, false, false, out);  // stops at a bottom not known
          return;
        }
        terminal.wantRow += count;
        break;
      case 'C':
        terminal.wantColumn = std::min(kColumns, terminal.wantColumn + count);
        break;
      default:
        terminal.wantColumn = std::max(1, terminal.wantColumn - count);
        break;
    }
  }

  void EraseDisplay(std::string& out) {
    DropHeld();  // nothing drawn before shows after
    SyncCursor(out);
    SyncPenFor(' ', out);
    out += terminal.sequence;
    if (terminal.penKnown) {
      terminal.cells.fill(ErasedCell(terminal.pen, true));
      terminal.anyKnown = true;
    } else {
      ForgetCells();
    }
    Unlocate();  // some terminals home the cursor, others leave it
  }

  void EraseLine(std::string& out) {
    if (!terminal.located) {
      SyncPen(out);
      out += terminal.sequence;
      ForgetCells();
      return;
    }
    SendHeldFirst(out);
    const Cell erased = ErasedCell(terminal.wantPen, terminal.wantPenKnown);
    bool already = erased.known;
    for (int column = terminal.wantColumn; already && column <= kColumns; ++column)
      already = LooksTheSame(At(column, terminal.wantRow), erased);
    if (already) return;
    SyncCursor(out);
    SyncPenFor(' ', out);
    out += terminal.sequence;
    const Cell now = ErasedCell(terminal.pen, terminal.wantPenKnown && terminal.penKnown);
    for (int column = terminal.column; column <= kColumns; ++column) Know(At(column, terminal.row), now);
  }

  void FinishSequence(std::string& out) {
    const char final = terminal.sequence.back();
    // Cuts off ESC, "[" and the final byte: ESC [ 5 C leaves "5". At least three bytes are
    // present, as SequenceByte calls this only after "[" and a final byte.
    const std::string_view parameters = std::string_view(terminal.sequence).substr(2, terminal.sequence.size() - 3);
    Numbers numbers;
    // The length is tested first, so ReadNumbers never sees an overlong sequence. Parameters such
    // as "?25" also fail here, and then neither cells nor pen count as known.
    const bool plain = terminal.sequence.size() <= kLongestSequence && ReadNumbers(parameters, numbers);
    if (!plain) {
      PassUnfollowed(terminal.sequence, true, true, out);
    } else if (final == 'm' && ChangesPen(numbers)) {
      SelectGraphicRendition(numbers, out);
    } else if (final == 'H') {
      CursorPosition(numbers, out);
    } else if (final >= 'A' && final <= 'D') {
      CursorMove(final, numbers, out);
    } else if (final == 'J' && numbers.size() == 1 && numbers[0] == 2) {
      EraseDisplay(out);
    } else if (final == 'K' && (numbers.empty() || (numbers.size() == 1 && numbers[0] == 0))) {
      EraseLine(out);
    } else if (final == 'n') {
      // A report some terminals echo: where it showed is not known.
      PassUnfollowed(terminal.sequence, true, false, out);
    } else {
      PassUnfollowed(terminal.sequence, true, true, out);
    }
    // Cleared only now, since the branches above send the stored text. Left in place, it would
    // swallow the plain text that follows as more of the sequence.
    terminal.sequence.clear();
  }

  void SequenceByte(std::uint8_t c, std::string& out) {
    if (terminal.sequence.size() == 1) {
      if (c == '[') {
        terminal.sequence += '[';
        return;
      }
      if (c == kEsc) {
        PassUnfollowed("\x1b", true, true, out);  // the new ESC begins again
        return;
      }
      terminal.sequence += static_cast<char>(c);
      PassUnfollowed(terminal.sequence, true, true, out);
      terminal.sequence.clear();
      return;
    }
    terminal.sequence += static_cast<char>(c);
    if (IsParameterOrIntermediate(c)) return;
    if (IsFinal(c)) {
      FinishSequence(out);
      return;
    }
    PassUnfollowed(terminal.sequence, true, true, out);
    terminal.sequence.clear();
  }
};

}  // namespace

void CallerScreenDraw(CallerScreen& screen, std::string_view text, bool utf8, std::string& out) {
  Model model{screen};
  CallerScreen& terminal = screen;
  terminal.utf8 = utf8;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (!terminal.sequence.empty()) {
      model.SequenceByte(c, out);
      ++i;
    } else if (c == kEsc) {
      // A sequence that ends within the text is taken whole.
      const std::size_t length = EndedSequenceLength(text.substr(i));
      if (length == 0) {
        terminal.sequence = "\x1b";
        ++i;
      } else {
        terminal.sequence.assign(text.substr(i, length));
        model.FinishSequence(out);
        i += length;
      }
    } else if (model.IsGlyph(c)) {
      i += model.Glyphs(text.substr(i), out);
    } else {
      model.ControlByte(c, out);
      ++i;
    }
  }
}

void CallerScreenSettle(CallerScreen& screen, std::string& out, bool pen) {
  Model model{screen};
  // Brings the real cursor to the wanted place, which may lag behind after skipped characters or
  // held-back moves. Without `pen` a colour change stays held back until something needs it; an
  // unfinished sequence is not sent either way.
  model.SyncCursor(out);
  if (pen) model.SyncPen(out);
}

// Moves, colours and a begun sequence still held back are dropped here, not sent.
void CallerScreenForget(CallerScreen& screen) { screen = CallerScreen{}; }

}  // namespace fm
