// A greeting line typed on the command line, in the locale's encoding,
// turned into the code page 437 bytes that the pager's screen shows.
#pragma once
#include <optional>
#include <string>

namespace vx::cli {

// The characters of text (the locale's encoding; UTF-8 in the C locale) as
// bytes 32 to 255, each the code whose glyph the screen shows for it.
// Returns what is refused: a byte sequence that is no character, a control
// character, or one that code page 437 does not have, named.
std::optional<std::string> cp437_of_locale_text(const std::string& text, std::string& bytes);

}  // namespace vx::cli
