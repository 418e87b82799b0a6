#include "platform/terminal/keys.h"

#include "platform/terminal/cp437.h"
#include "vxprog/pc_keys.h"

namespace vx::platform::term {
namespace {

Key plain(int code) { return Key{static_cast<std::uint8_t>(code), 0, false}; }
Key extended(int scan) { return Key{0, static_cast<std::uint8_t>(scan), false}; }

// The extended codes of the cursor and editing keys: alone (and with
// Shift), with Ctrl, with Alt.
struct GreyKey {
    std::uint8_t plain, ctrl, alt;
};
constexpr GreyKey grey_keys[] = {
    {key::up, 141, 152},
    {key::down, 145, 160},
    {key::left, 115, 155},
    {key::right, 116, 157},
    {key::home, 119, 151},
    {key::end, 117, 159},
    {key::pgup, 132, 153},
    {key::pgdn, 118, 161},
    {key::ins, 146, 162},
    {key::del, 147, 163},
};

// The unshifted character of each shifted one on a US keyboard.
constexpr char shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
constexpr char unshifted[] = "1234567890-=[];'`\\,./";

// Scan codes of the punctuation keys.
struct Punctuation {
    char c;
    std::uint8_t scan;
};
constexpr Punctuation punctuation[] = {
    {'[', 26}, {']', 27}, {';', 39}, {'\'', 40}, {'`', 41}, {'\\', 43}, {',', 51}, {'.', 52}, {'/', 53},
};

}  // namespace

std::uint8_t scan_code(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(key::alt(c));
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(2 + (c - '1'));
    if (c == '0') return 11;
    return 0;
}

std::optional<Key> named_key(Named key, unsigned modifiers) {
    const auto n = static_cast<int>(key);
    if (key <= Named::f12) {
        // F11 and F12 came with the enhanced keyboard and got codes of
        // their own, above the ones of F1 to F10.
        const bool late = key >= Named::f11;
        const int k = late ? n - static_cast<int>(Named::f11) : n;
        // Shift+F1 to Shift+F6 are F1 to F6: the way to them on terminals
        // that keep the plain keys for themselves (F1 for their help).
        if (modifiers == shift && key <= Named::f6) return extended(key::f1 + k);
        switch (modifiers) {
        case 0: return extended(late ? 133 + k : key::f1 + k);
        case shift: return extended(late ? 135 + k : 84 + k);
        case ctrl: return extended(late ? 137 + k : 94 + k);
        case alt: return extended(late ? 139 + k : 104 + k);
        default: return std::nullopt;
        }
    }
    if (key <= Named::del) {
        const GreyKey& g = grey_keys[n - static_cast<int>(Named::up)];
        switch (modifiers) {
        case 0: case shift: return extended(g.plain);
        case ctrl: return extended(g.ctrl);
        case alt: return extended(g.alt);
        default: return std::nullopt;
        }
    }
    if (modifiers != 0 || key == Named::no_pc_key) return std::nullopt;
    if (key == Named::shift_tab) return extended(15);
    return plain(13);  // keypad Enter
}

std::optional<Key> key_of_byte(std::uint8_t byte) {
    if (byte == 0) return extended(3);                // Ctrl+@: the PC's Ctrl+2
    if (byte == 127 || byte == 8) return plain(8);    // Backspace, whichever byte it sends
    return plain(byte);
}

std::optional<Key> key_of_character(char32_t ch) {
    if (ch < 128) return key_of_byte(static_cast<std::uint8_t>(ch));
    const int code = cp437_from_unicode(ch);
    if (code < 0) return std::nullopt;
    return plain(code);
}

std::optional<Key> alt_key_of_byte(std::uint8_t byte) {
    switch (byte) {
    case 0x08: case 0x7F: return extended(14);   // Alt+Backspace
    case 0x09: return extended(165);             // Alt+Tab
    case 0x0D: return extended(28);              // Alt+Enter
    case ' ': return plain(' ');                 // the PC gives Space for Alt+Space
    default: break;
    }
    // Ctrl+Alt+letter: the PC gives Alt+letter.
    if (byte >= 0x01 && byte <= 0x1A) return extended(scan_code(static_cast<char>('a' + byte - 1)));
    if (byte < 0x20 || byte > 0x7E) return std::nullopt;
    char c = static_cast<char>(byte);
    for (int k = 0; shifted[k]; ++k)
        if (shifted[k] == c) c = unshifted[k];
    if (c >= '1' && c <= '9') return extended(120 + (c - '1'));  // Alt+1 .. Alt+9
    if (c == '0') return extended(129);
    if (c == '-') return extended(130);
    if (c == '=') return extended(131);
    for (const Punctuation& p : punctuation)
        if (p.c == c) return extended(p.scan);
    return extended(scan_code(c));
}

bool is_keypad_final(std::uint8_t final) { return (final >= 'j' && final <= 'y') || final == 'M' || final == 'X'; }

std::optional<Key> keypad_key(std::uint8_t final) {
    // The VT100 application keypad: ESC O p is 0 ... ESC O y is 9; j * k +
    // l , m - n . o /; M Enter; X =.
    if (final == 'M') return plain(13);
    if (final == 'X') return plain('=');
    if (final >= 'p' && final <= 'y') return plain('0' + (final - 'p'));
    constexpr char operators[] = "*+,-./";
    if (final >= 'j' && final <= 'o') return plain(operators[final - 'j']);
    return std::nullopt;
}

}  // namespace vx::platform::term
