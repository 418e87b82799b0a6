// Terminal input as PC key codes: what the BIOS keyboard service would have
// returned for the same key. Keys the PC has no code for give nothing.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/frontend.h"

namespace vx::platform::term {

// A curses function key (KEY_UP, KEY_F(1), ...).
std::optional<Key> key_from_curses(int curses_key);

// A character read from the terminal. unicode: ch is a Unicode character (a
// UTF-8 terminal); otherwise ch is the byte the terminal sent.
std::optional<Key> key_from_char(char32_t ch, bool unicode);

// ch arrived right behind an Escape: Alt with that key, or nothing when the
// two are separate keys.
std::optional<Key> key_after_escape(char32_t ch);

// The PC scan code of a letter or digit key (either case), 0 for others.
std::uint8_t scan_code(char c);

}  // namespace vx::platform::term
