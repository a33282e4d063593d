#include "screens/art.h"

#include <algorithm>

namespace fm {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kCursorUp = "\x1b[A";
constexpr std::string_view kResetEnding = "\x1b[0m\x1b[255D";

// ANSI colour digit of a PC colour's low three bits.
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Change {
  std::string sequence;
  std::uint8_t attr = 0;
};

// The codes of one colour change: a reset, bold and the two colours at
// most. Made for every cell of a picture, so kept off the heap.
struct Codes {
  int values[4] = {};
  int count = 0;
  Codes() = default;
  explicit Codes(int first) { push_back(first); }
  void push_back(int code) { values[count++] = code; }
  bool empty() const { return count == 0; }
};

std::string Sgr(const Codes& codes) {
  if (codes.empty()) return {};
  std::string s{kEsc, '['};
  for (int i = 0; i < codes.count; ++i) {
    if (i > 0) s += ';';
    const int code = codes.values[i];  // 0 to 47
    if (code >= 10) s += static_cast<char>('0' + code / 10);
    s += static_cast<char>('0' + code % 10);
  }
  s += 'm';
  return s;
}

// The shorter of changing only what differs and starting over from a reset.
Change MakeChange(std::uint8_t from, Colour to, bool fgMatters) {
  int fg = from & 0x0F;
  int bg = (from >> 4) & 0x07;
  bool blink = (from & 0x80) != 0;
  int wantFg = fgMatters ? to.fg : fg;
  int wantBg = to.bg & 0x07;

  // Most cells keep the colour of the one before.
  if (!blink && wantFg == fg && wantBg == bg) return {std::string(), from};

  Change best;
  bool haveBest = false;
  // Without a reset bold and blink can only be switched on.
  if (!blink && !((fg & 8) && !(wantFg & 8))) {
    Codes codes;
    if ((wantFg & 8) && !(fg & 8)) codes.push_back(1);
    if ((wantFg & 7) != (fg & 7)) codes.push_back(30 + kAnsiDigit[wantFg & 7]);
    if (wantBg != bg) codes.push_back(40 + kAnsiDigit[wantBg]);
    best = {Sgr(codes), static_cast<std::uint8_t>(wantFg | (wantBg << 4))};
    haveBest = true;
    if (codes.empty()) return best;
  }
  Codes codes(0);
  int resetFg = fgMatters ? wantFg : 7;
  if (resetFg & 8) codes.push_back(1);
  if ((resetFg & 7) != 7) codes.push_back(30 + kAnsiDigit[resetFg & 7]);
  if (wantBg != 0) codes.push_back(40 + kAnsiDigit[wantBg]);
  Change reset{Sgr(codes), static_cast<std::uint8_t>(resetFg | (wantBg << 4))};
  if (!haveBest || reset.sequence.size() < best.sequence.size()) return reset;
  return best;
}

std::string CursorForward(int count) { return std::string{kEsc, '['} + std::to_string(count) + "C"; }

// A unit of a row: a colour change, a cursor-forward or one character.
struct Token {
  std::string bytes;
  int columnBefore = 1;  // where the cursor stands before it
  int columnAfter = 1;
  bool skip = false;
  // A glyph from the control range (the arrows): terminals that take the
  // byte as a control code do not advance over it, so what follows starts
  // a new piece that moves to its column from column 1.
  bool breakAfter = false;
};

std::vector<Token> RowTokens(const Canvas& canvas, int row, std::uint8_t& attr) {
  std::vector<Token> tokens;
  tokens.reserve(2 * Canvas::kColumns);  // a colour and a character a cell at most
  int last = 0;
  for (int column = Canvas::kColumns; column >= 1; --column) {
    if (!canvas.At(column, row).BlankOnBlack()) {
      last = column;
      break;
    }
  }
  int column = 1;
  while (column <= last) {
    const ArtCell& cell = canvas.At(column, row);
    if (cell.BlankOnBlack()) {
      int run = 1;
      while (canvas.At(column + run, row).BlankOnBlack()) ++run;
      // A margin, a wide gap, or a single blank that the current background
      // would colour: skip what the clear left blank.
      bool skip = column == 1 || run >= 2 || ((attr >> 4) & 7) != 0;
      tokens.push_back({skip ? CursorForward(run) : std::string(1, ' '), column, column + run, skip, false});
      column += run;
      continue;
    }
    Change change = MakeChange(attr, cell.colour, cell.ch != ' ');
    if (!change.sequence.empty()) tokens.push_back({change.sequence, column, column, false, false});
    attr = change.attr;
    tokens.push_back({std::string(1, static_cast<char>(cell.ch)), column, column + 1, false, cell.ch < 0x20});
    ++column;
  }
  return tokens;
}

}  // namespace

std::string ColourChange(std::uint8_t from, Colour to, bool fgMatters) {
  return MakeChange(from, to, fgMatters).sequence;
}

void Canvas::Put(int column, int row, std::uint8_t ch, Colour colour) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  cells_[(row - 1) * kColumns + (column - 1)] = ArtCell{ch, colour};
}

void Canvas::Repeat(int column, int row, int count, std::uint8_t ch, Colour colour) {
  for (int i = 0; i < count; ++i) Put(column + i, row, ch, colour);
}

void Canvas::Text(int column, int row, std::string_view text, Colour colour) {
  for (std::size_t i = 0; i < text.size(); ++i)
    Put(column + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), colour);
}

const ArtCell& Canvas::At(int column, int row) const {
  static const ArtCell kOutside{};
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return kOutside;
  return cells_[(row - 1) * kColumns + (column - 1)];
}

void DrawTopEdge(Canvas& canvas, int row, int left, int right) {
  canvas.Put(left, row, cp::kFullBlock, kLit);
  canvas.Repeat(left + 1, row, right - left - 1, cp::kUpperHalf, kLit);
  canvas.Put(right, row, cp::kFullBlock, kLit);
}

void DrawSideEdges(Canvas& canvas, int row, int left, int right) {
  canvas.Put(left, row, cp::kFullBlock, kLit);
  canvas.Put(left + 1, row, cp::kRightHalf, kLit);
  canvas.Put(right - 1, row, cp::kLeftHalf, kLit);
  canvas.Put(right, row, cp::kFullBlock, kLit);
}

void DrawBottomEdge(Canvas& canvas, int row, int left, int right) {
  canvas.Repeat(left, row, right - left + 1, cp::kUpperHalf, kLit);
}

void DrawBox(Canvas& canvas, const Box& box) {
  const auto [l, r, t, b, from] = box;
  // Shadow: two columns to the right, one row below.
  for (int row = t + 1; row <= b; ++row) canvas.Repeat(r + 1, row, 2, cp::kLatticeCross, kShadow);
  int shadowFrom = from != 0 ? from : l + 2;
  canvas.Repeat(shadowFrom, b + 1, r + 2 - shadowFrom + 1, cp::kLatticeCross, kShadow);

  canvas.Put(l, t, cp::kLeftHalf, kLit);
  canvas.Put(l + 1, t, cp::kTopLeft, kLit);
  canvas.Repeat(l + 2, t, r - l - 3, cp::kHorizontal, kLit);
  canvas.Put(r - 1, t, cp::kTopRight, kDark);
  canvas.Put(r, t, cp::kRightHalf, kShade);
  for (int row = t + 1; row < b; ++row) {
    canvas.Put(l, row, cp::kLeftHalf, kLit);
    canvas.Put(l + 1, row, cp::kVertical, kLit);
    canvas.Repeat(l + 2, row, r - l - 3, ' ', kDark);
    canvas.Put(r - 1, row, cp::kVertical, kDark);
    canvas.Put(r, row, cp::kRightHalf, kShade);
  }
  canvas.Put(l, b, cp::kLeftHalf, kLit);
  canvas.Put(l + 1, b, cp::kBottomLeft, kLit);
  canvas.Repeat(l + 2, b, r - l - 3, cp::kHorizontal, kDark);
  canvas.Put(r - 1, b, cp::kBottomRight, kDark);
  canvas.Put(r, b, cp::kRightHalf, kShade);
}

void DrawPanel(Canvas& canvas, int left, int right, int top, int bottom, const std::vector<Box>& boxes) {
  DrawTopEdge(canvas, top, left, right);
  for (int row = top + 1; row < bottom; ++row) {
    DrawSideEdges(canvas, row, left, right);
    canvas.Repeat(left + 2, row, right - left - 3, cp::kLatticeCross, kLattice);
  }
  DrawBottomEdge(canvas, bottom, left, right);
  for (const Box& box : boxes) DrawBox(canvas, box);
}

namespace {

struct PipPlace {
  int row, column;  // offsets inside the die
};
enum Pip { kTopLeftPip, kTopRightPip, kMiddleLeftPip, kCentrePip, kMiddleRightPip, kBottomLeftPip, kBottomRightPip };
constexpr PipPlace kPipPlaces[] = {{1, 3}, {1, 9}, {2, 3}, {2, 6}, {2, 9}, {3, 3}, {3, 9}};

constexpr unsigned Pips(std::initializer_list<Pip> pips) {
  unsigned mask = 0;
  for (Pip pip : pips) mask |= 1u << pip;
  return mask;
}
constexpr unsigned kPipsOfValue[7] = {
    0,
    Pips({kCentrePip}),
    Pips({kTopLeftPip, kBottomRightPip}),
    Pips({kTopLeftPip, kCentrePip, kBottomRightPip}),
    Pips({kTopLeftPip, kTopRightPip, kBottomLeftPip, kBottomRightPip}),
    Pips({kTopLeftPip, kTopRightPip, kBottomLeftPip, kBottomRightPip, kCentrePip}),
    Pips({kTopLeftPip, kTopRightPip, kMiddleLeftPip, kMiddleRightPip, kBottomLeftPip, kBottomRightPip}),
};

}  // namespace

DieCells DieDrawing(int value, Colour rightHalf) {
  DieCells die;
  auto put = [&](int row, int column, std::uint8_t ch, Colour colour) { die[row][column] = ArtCell{ch, colour}; };
  put(0, 0, cp::kLeftHalf, kLit);
  put(0, 1, cp::kTopLeft, kLit);
  for (int c = 2; c <= 10; ++c) put(0, c, cp::kHorizontal, kLit);
  put(0, 11, cp::kTopRight, kDark);
  for (int row = 1; row <= 3; ++row) {
    put(row, 0, cp::kLeftHalf, kLit);
    put(row, 1, cp::kVertical, kLit);
    for (int c = 2; c <= 10; ++c) put(row, c, ' ', kDark);
    put(row, 11, cp::kVertical, kDark);
  }
  put(4, 0, cp::kLeftHalf, kLit);
  put(4, 1, cp::kBottomLeft, kLit);
  for (int c = 2; c <= 10; ++c) put(4, c, cp::kHorizontal, kDark);
  put(4, 11, cp::kBottomRight, kDark);
  for (int row = 0; row < kDieHeight; ++row) put(row, 12, cp::kRightHalf, rightHalf);

  unsigned pips = value >= 0 && value <= 6 ? kPipsOfValue[value] : 0;
  for (int pip = 0; pip < 7; ++pip)
    if (pips & (1u << pip)) put(kPipPlaces[pip].row, kPipPlaces[pip].column, cp::kSquare, kDark);
  return die;
}

int FirstPipOffset(const DieCells& die, int rowOffset) {
  for (int c = 2; c <= 10; ++c)
    if (die[rowOffset][c].ch == cp::kSquare) return c;
  return kDieWidth - 2;
}

void DrawDie(Canvas& canvas, int x, int y, int value, Colour rightHalf) {
  DieCells die = DieDrawing(value, rightHalf);
  for (int row = 0; row < kDieHeight; ++row)
    for (int c = 0; c < kDieWidth; ++c) canvas.Put(x + c, y + row, die[row][c].ch, die[row][c].colour);
}

std::vector<ArtPiece> EncodeArt(const Canvas& canvas, int firstRow, int lastRow, ArtEnd end, std::uint8_t& attr) {
  std::vector<ArtPiece> pieces;
  for (int row = firstRow; row <= lastRow; ++row) {
    bool lastOfArt = row == lastRow;
    std::string_view ending = lastOfArt && end != ArtEnd::kOpen ? kResetEnding : std::string_view{};
    bool lineEnd = !(lastOfArt && end == ArtEnd::kResetStay);
    // Room kept in every piece for what may close it.
    std::size_t reserve = std::max(kCursorUp.size(), ending.size());

    std::string piece;
    piece.reserve(kMaxPieceBytes);
    bool breakHere = false;
    for (const Token& token : RowTokens(canvas, row, attr)) {
      // Cursor-up cannot leave the top row, so row 1 is always one piece.
      bool full = piece.size() + token.bytes.size() + reserve > kMaxPieceBytes;
      if (row > 1 && (breakHere || full)) {
        // Up one row, so that the line end comes back to this row's column 1;
        // the next piece moves forward to where this one stopped.
        piece += kCursorUp;
        pieces.push_back({piece, true});
        piece.clear();
        int forward = (token.skip ? token.columnAfter : token.columnBefore) - 1;
        if (forward > 0) piece = CursorForward(forward);
        if (token.skip) {
          breakHere = false;
          continue;
        }
      }
      piece += token.bytes;
      breakHere = token.breakAfter;
    }
    if (lastOfArt && end != ArtEnd::kOpen) {
      // ESC[0m is the reset of the colour byte to 7.
      piece += ending;
      attr = 0x07;
    }
    pieces.push_back({piece, lineEnd});
  }
  return pieces;
}

}  // namespace fm
