// Writes the C++ source of the title's encoded art (screens/title_art.h)
// into the file named on the command line; run by the build.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "screens/title_art.h"

namespace {

// A string literal of any bytes: printable ASCII as it is, the rest as
// three octal digits (which no following character can extend).
std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"";
}

void WritePieces(std::ofstream& out, const char* name, const std::vector<fm::ArtPiece>& pieces) {
  out << "constexpr TitleArtPiece " << name << "[] = {\n";
  for (const fm::ArtPiece& piece : pieces)
    out << "    {std::string_view(" << Literal(piece.text) << ", " << piece.text.size() << "), "
        << (piece.lineEnd ? "true" : "false") << "},\n";
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const fm::TitleArtEncoding art = fm::EncodeTitleArt();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Made by make_title_art from the title's drawing: do not edit.\n"
      << "#include \"screens/title_art.h\"\n\nnamespace fm {\n\nnamespace {\n\n";
  WritePieces(out, "kTop", art.top);
  WritePieces(out, "kBottom", art.bottom);
  out << "\n}  // namespace\n\n"
      << "std::span<const TitleArtPiece> TitleArtTop() { return kTop; }\n"
      << "std::span<const TitleArtPiece> TitleArtBottom() { return kBottom; }\n\n}  // namespace fm\n";
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
