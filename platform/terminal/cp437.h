// Code page 437, the character set of the PC's text screen, as a terminal
// can show it: the Unicode glyph of every code, and for terminals without
// Unicode the VT100 line-drawing character or a plain ASCII stand-in.
#pragma once
#include <cstdint>
#include <string>

namespace vx::platform::term {

// The glyph that a PC shows for a code. Codes below 32 and 127 are glyphs
// too (1 is a smiling face); 0 and 255 show as blanks.
char32_t cp437_glyph(std::uint8_t code);

// The code 128 to 255 whose glyph is ch, for a character typed on a Unicode
// terminal; -1 when code page 437 has no such character. ASCII and the glyphs
// of the control codes are not looked up: typing a smiling face is not Ctrl+A.
int cp437_from_unicode(char32_t ch);

// The VT100 alternate character set letter (terminfo acsc: 'q' horizontal
// line, 'l' upper left corner, ...) that draws a code, or 0 when there is
// none. Double lines come out as single ones.
char cp437_acs(std::uint8_t code);

// One ASCII character that stands for a code where neither Unicode nor the
// line-drawing set is available.
char cp437_ascii(std::uint8_t code);

// ch in UTF-8.
std::string utf8(char32_t ch);

}  // namespace vx::platform::term
