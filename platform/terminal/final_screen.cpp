#include "platform/terminal/final_screen.h"

#include <algorithm>

#include "platform/terminal/cp437.h"

namespace vx::platform::term {
namespace {

// A cell that shows nothing: no glyph and the black background.
bool empty(const Cell& c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 0xFF) && (c.attr & 0xF0) == 0; }

}  // namespace

std::string final_rows(const CellScreen& screen, int columns, bool unicode,
                       const std::function<std::string(std::uint8_t)>& style, const std::string& reset) {
    std::string text;
    const int width = std::min(columns, CellScreen::columns);
    for (int y = 1; y < screen.cursor_y(); ++y) {
        int last = width;
        while (last > 0 && empty(screen.at(last, y))) --last;
        bool styled = false;
        int current = -1;
        for (int x = 1; x <= last; ++x) {
            const Cell& c = screen.at(x, y);
            if (c.attr != current) {
                text += style(c.attr);
                current = c.attr;
                styled = true;
            }
            text += unicode ? utf8(cp437_glyph(c.ch)) : std::string(1, cp437_ascii(c.ch));
        }
        if (styled) text += reset;
        text += "\r\n";
    }
    return text;
}

}  // namespace vx::platform::term
