// Terminal keys as PC key codes: what the BIOS keyboard service of an
// enhanced (101/102-key) keyboard returns for the same key. Keys the PC has
// no code for give nothing.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/frontend.h"

namespace vx::platform::term {

// The keys that terminals send as escape sequences.
enum class Named : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, page_up, page_down, insert, del,
    shift_tab,
    keypad_enter,
    no_pc_key,  // a key the PC keyboard lacks (the VT220's Find and Select)
};

// Modifier bits as xterm counts them in its "1 + bits" parameter.
enum Modifier : unsigned { shift = 1, alt = 2, ctrl = 4 };

// A named key held with modifiers. Function keys have a code for Shift,
// Ctrl and Alt each; the cursor and editing keys for Ctrl and Alt, and with
// Shift the plain code. Any other combination has none.
std::optional<Key> named_key(Named key, unsigned modifiers);

// A byte that came on its own: control keys as their codes, Backspace as 8
// whichever byte the terminal sends for it, other bytes as they are.
std::optional<Key> key_of_byte(std::uint8_t byte);

// A character typed on a Unicode terminal, as its code page 437 code.
std::optional<Key> key_of_character(char32_t ch);

// The byte that came right behind an Escape: Alt with the key that carries
// it on a US keyboard (Shift does not count), Alt+Space is Space.
std::optional<Key> alt_key_of_byte(std::uint8_t byte);

// The application keypad's final byte after ESC O (j to y, M, X): the
// character that the PC's keypad gives with NumLock on; nothing for bytes
// that are not keypad keys.
std::optional<Key> keypad_key(std::uint8_t final);
bool is_keypad_final(std::uint8_t final);

// The PC scan code of a letter or digit key (either case), 0 for others.
std::uint8_t scan_code(char c);

}  // namespace vx::platform::term
