#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "screens/play_board.h"
#include "screens/title_art.h"

namespace fm {

namespace {

// The logo's letters, five rows each, in line-drawing characters.
struct Letter {
  char name;
  std::array<std::string_view, 5> rows;
};

constexpr Letter kLetters[] = {
    {'F', {"╔═══", "║   ", "╠══ ", "║   ", "╨   "}},
    {'l', {"╥ ", "║ ", "║ ", "║ ", "╚═"}},
    {'i', {"═", " ", "╥", "║", "╨"}},
    {'n', {"    ", "    ", "╔══╗", "║  ║", "╨  ╨"}},
    {'t', {" ╥ ", "═╬═", " ║ ", " ║ ", " ╚═"}},
    {'M', {"╔╗ ╔╗", "║╚╦╝║", "║ ╨ ║", "║   ║", "╨   ╨"}},
    {'A', {"╔══╗", "║  ║", "╠══╣", "║  ║", "╨  ╨"}},
    {'R', {"╔══╗", "║  ║", "╠═╦╝", "║ ╚╗", "╨  ╨"}},
    {'L', {"╥   ", "║   ", "║   ", "║   ", "╚═══"}},
    {'I', {"═╦═", " ║ ", " ║ ", " ║ ", "═╩═"}},
    {'N', {"╔╗  ╥", "║╚╗ ║", "║ ╚╗║", "║  ╚╣", "╨   ╨"}},
};

// The words of the logo and where their top-left cells stand. "Flint"
// sits high on the left and "MARLIN" low on the right, which leaves row 5
// above MARLIN free for the version.
struct Word {
  std::string_view text;
  int column, row;
};
constexpr Word kLogoWords[] = {{"Flint", 15, 4}, {"MARLIN", 35, 7}};

const Letter* FindLetter(char name) {
  for (const Letter& letter : kLetters)
    if (letter.name == name) return &letter;
  return nullptr;
}

// The CP437 line-drawing characters 0xB3 to 0xDA by their Unicode form.
constexpr char32_t kLineDrawing[] = {
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D,
    0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E,
    0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
};
constexpr std::uint8_t kFirstLineDrawing = 0xB3;

// A letter row, written with the Unicode line-drawing characters, as CP437.
std::string LineDrawingText(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    char32_t c = 0;
    if ((byte & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      c = (byte & 0x0F) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6 |
          (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      i += 3;
    } else {
      ++i;
    }
    char code = ' ';
    for (std::size_t k = 0; k < std::size(kLineDrawing); ++k)
      if (kLineDrawing[k] == c) code = static_cast<char>(kFirstLineDrawing + k);
    out += code;
  }
  return out;
}

void DrawLogo(Canvas& canvas) {
  for (const Word& word : kLogoWords) {
    int column = word.column;
    for (char name : word.text) {
      const Letter* letter = FindLetter(name);
      if (letter == nullptr) continue;
      int width = 0;
      for (int row = 0; row < 5; ++row) {
        std::string text = LineDrawingText(letter->rows[row]);
        // Blanks in a letter are the box's cyan, not cells of their own.
        for (std::size_t k = 0; k < text.size(); ++k)
          if (text[k] != ' ') canvas.Put(column + static_cast<int>(k), word.row + row, static_cast<std::uint8_t>(text[k]), kLit);
        width = std::max(width, static_cast<int>(text.size()));
      }
      column += width + 1;
    }
  }
}

}  // namespace

Canvas TitleCanvas() {
  Canvas canvas;
  DrawPanel(canvas, 8, 73, 1, 15, {Box{12, 67, 3, 12, 15}});
  DrawLogo(canvas);
  for (int die = 0; die < board::kDieCount; ++die) DrawDie(canvas, board::DieColumn(die), 17, die + 1, kShade);
  return canvas;
}

TitleArtEncoding EncodeTitleArt() {
  const Canvas canvas = TitleCanvas();
  std::uint8_t attr = 0x0F;  // as ScreenReset leaves it
  TitleArtEncoding art;
  art.top = EncodeArt(canvas, 1, 15, ArtEnd::kOpen, attr);
  art.bottom = EncodeArt(canvas, 17, 21, ArtEnd::kResetStay, attr);
  return art;
}

}  // namespace fm
