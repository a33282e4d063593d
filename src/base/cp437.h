// Code page 437, the PC's character set, and its Unicode equivalents: the
// graphics forms of the control range too (0x18 an up arrow, 0x1B a left
// arrow), as the PC's text screen shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fm {

// The Unicode character that shows the glyph of each CP437 byte.
extern const char32_t kCp437Unicode[256];

// The CP437 byte whose glyph is `c`; -1 when CP437 has none. Bytes 0x20 to
// 0x7E are ASCII; the control range maps to the glyph table, so callers who
// want control codes handle them before asking.
int UnicodeToCp437(char32_t c);

void AppendUtf8(std::string& out, char32_t c);

// The first UTF-8 character of `text` when it starts with a well-formed one
// (no overlong form, no surrogate, at most U+10FFFF), with its length in
// bytes; 0 when it does not.
std::size_t DecodeUtf8(std::string_view text, char32_t& c);
// True when the text is well-formed UTF-8 and not plain ASCII.
bool IsUtf8BeyondAscii(std::string_view text);
// UTF-8 text as CP437, one byte a character ('?' for a character CP437
// lacks); bytes that are not UTF-8 are taken as CP437 already.
std::string Utf8ToCp437(std::string_view utf8);

// Every byte as its glyph, the control range included.
std::string Cp437GlyphsToUtf8(std::string_view cp437);

// Text for a terminal or a log: bytes 0x80 to 0xFF and DEL as their glyphs,
// ASCII as itself, and the control bytes (BEL, CR, LF, ESC ...) left as
// control bytes.
std::string Cp437TextToUtf8(std::string_view cp437);

// Screen text for a caller's UTF-8 terminal, appended to `out`: every byte
// as its glyph, the low range too (0x18 an up arrow), except the bytes a
// screen means as controls: NUL, BEL, BS, TAB, LF, FF, CR, ESC and DEL.
void AppendCp437ScreenAsUtf8(std::string& out, std::string_view cp437);

}  // namespace fm
