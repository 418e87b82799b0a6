#define NCURSES_WIDECHAR 1
#include "platform/terminal/keys.h"

#include <curses.h>

#include "platform/terminal/cp437.h"

namespace vx::platform::term {
namespace {

Key plain(int code) { return Key{static_cast<std::uint8_t>(code), 0, false}; }
Key extended(int scan) { return Key{0, static_cast<std::uint8_t>(scan), false}; }

// PC scan codes of the keys as they sit on the keyboard.
constexpr char row_q[] = "qwertyuiop";  // 16 to 25
constexpr char row_a[] = "asdfghjkl";   // 30 to 38
constexpr char row_z[] = "zxcvbnm";     // 44 to 50

int index_in(const char* row, char c) {
    for (int k = 0; row[k]; ++k)
        if (row[k] == c) return k;
    return -1;
}

}  // namespace

std::uint8_t scan_code(char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (int k = index_in(row_q, c); k >= 0) return static_cast<std::uint8_t>(16 + k);
    if (int k = index_in(row_a, c); k >= 0) return static_cast<std::uint8_t>(30 + k);
    if (int k = index_in(row_z, c); k >= 0) return static_cast<std::uint8_t>(44 + k);
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(2 + (c - '1'));
    if (c == '0') return 11;
    return 0;
}

std::optional<Key> key_from_curses(int k) {
    if (k >= KEY_F(1) && k <= KEY_F(10)) return extended(59 + (k - KEY_F(1)));
    switch (k) {
    case KEY_BACKSPACE: return plain(8);
    case KEY_ENTER: return plain(13);
    case KEY_BTAB: return extended(15);  // Shift+Tab
    // The grey keys; with Shift the PC gives the same codes.
    case KEY_UP: case KEY_SR: return extended(72);
    case KEY_DOWN: case KEY_SF: return extended(80);
    case KEY_LEFT: case KEY_SLEFT: return extended(75);
    case KEY_RIGHT: case KEY_SRIGHT: return extended(77);
    case KEY_HOME: case KEY_SHOME: case KEY_A1: return extended(71);
    case KEY_END: case KEY_SEND: case KEY_C1: return extended(79);
    case KEY_PPAGE: case KEY_SPREVIOUS: case KEY_A3: return extended(73);
    case KEY_NPAGE: case KEY_SNEXT: case KEY_C3: return extended(81);
    case KEY_IC: case KEY_SIC: return extended(82);
    case KEY_DC: case KEY_SDC: return extended(83);
    default: return std::nullopt;
    }
}

std::optional<Key> key_from_char(char32_t ch, bool unicode) {
    if (ch == 0) return extended(3);              // Ctrl+@: the PC's Ctrl+2
    if (ch == 127 || ch == 8) return plain(8);    // Backspace, whichever byte it sends
    if (ch < 128) return plain(static_cast<int>(ch));
    if (!unicode) {
        if (ch <= 255) return plain(static_cast<int>(ch));
        return std::nullopt;
    }
    const int code = cp437_from_unicode(ch);
    if (code < 0) return std::nullopt;
    return plain(code);
}

std::optional<Key> key_after_escape(char32_t ch) {
    if (ch >= 128) return std::nullopt;
    const char c = static_cast<char>(ch);
    if (c >= '1' && c <= '9') return extended(120 + (c - '1'));  // Alt+1 .. Alt+9
    if (c == '0') return extended(129);
    if (c == '-') return extended(130);
    if (c == '=') return extended(131);
    if (const std::uint8_t scan = scan_code(c); scan >= 16) return extended(scan);
    return std::nullopt;
}

}  // namespace vx::platform::term
