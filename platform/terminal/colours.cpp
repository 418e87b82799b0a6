#include "platform/terminal/colours.h"

namespace vx::platform::term {
namespace {

// Pairs count foregrounds within a background. The foreground is stored as
// (colour XOR 7) so that light grey on black, the PC's normal attribute,
// lands on pair 0, which curses reserves.
int foregrounds(Palette palette) { return palette == Palette::sixteen ? 16 : 8; }

}  // namespace

Palette choose_palette(bool has_colours, int colours, int pairs) {
    if (!has_colours) return Palette::none;
    if (colours >= 16 && pairs >= 128) return Palette::sixteen;
    if (colours >= 8 && pairs >= 64) return Palette::eight;
    return Palette::none;
}

int curses_colour(int pc_colour) {
    static constexpr int rgb_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return rgb_order[pc_colour & 7] | (pc_colour & 8);
}

Style style_of(std::uint8_t attribute, Palette palette) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    Style s;
    s.blink = (attribute & 0x80) != 0;
    switch (palette) {
    case Palette::none:
        s.bold = (fg & 8) != 0;
        s.reverse = bg != 0;
        break;
    case Palette::eight:
        s.bold = (fg & 8) != 0;
        s.pair = bg * 8 + ((fg & 7) ^ 7);
        break;
    case Palette::sixteen:
        s.pair = bg * 16 + (fg ^ 7);
        break;
    }
    return s;
}

int pairs_used(Palette palette) { return palette == Palette::none ? 1 : 8 * foregrounds(palette); }

PairColours pair_colours(int pair, Palette palette) {
    const int n = foregrounds(palette);
    return {curses_colour((pair % n) ^ 7), curses_colour(pair / n)};
}

}  // namespace vx::platform::term
