// PC text attributes on a curses terminal. The attribute byte holds the
// foreground colour in bits 0 to 3, the background in bits 4 to 6 and blink
// in bit 7. The PC numbers its colours blue-green-red (1 blue, 4 red), ANSI
// terminals red-green-blue (1 red, 4 blue).
#pragma once
#include <cstdint>

namespace vx::platform::term {

enum class Palette {
    none,     // no colours: bright as bold, a coloured background as reverse
    eight,    // 8 colours: the bright half of the foregrounds as bold
    sixteen,  // 16 colours: every PC foreground its own colour
};

// Chooses what a terminal with these curses COLORS and COLOR_PAIRS can show.
Palette choose_palette(bool has_colours, int colours, int pairs);

// The curses colour number of a PC colour 0 to 15 (8 to 15 the bright ones).
int curses_colour(int pc_colour);

struct Style {
    int pair = 0;  // curses colour pair; 0 is light grey on black
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

Style style_of(std::uint8_t attribute, Palette palette);

// The colour pairs a palette uses are 1 to pairs_used(palette) - 1; pair 0
// is set up apart as light grey on black.
int pairs_used(Palette palette);
struct PairColours {
    int foreground;  // curses colour numbers
    int background;
};
PairColours pair_colours(int pair, Palette palette);

}  // namespace vx::platform::term
