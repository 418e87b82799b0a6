// The few terminfo look-ups the front end makes outside curses' screen
// handling: checking a terminal type before taking the terminal over, and
// writing the last screen after curses has let the terminal go.
#pragma once
#include <cstdio>
#include <optional>
#include <string>

#include "platform/terminal/key_decoder.h"

namespace vx::platform::term {

// What is wrong with the terminal type for a full-screen program, or nothing.
std::optional<std::string> check_terminal_type(const char* type, int fd);

// A capability of the current terminal; empty when it has none.
std::string terminfo_string(const char* capability);
std::string terminfo_with(const char* capability, int parameter);

// A key decoder for the current terminal: the sequences its entry gives
// the keys that have PC codes, and whether ESC O P to ESC O S can be the
// keypad's top row (the entry's F1 is other bytes). keypad_numeric: the
// keypad has been put back in numeric mode after smkx. sco: ESC [ M to
// ESC [ X are SCO function keys (sco_function_keys of the type).
KeyDecoder key_decoder(int delay_ms, bool utf8, bool keypad_numeric, bool sco);

// Whether the terminal type means SCO function keys (ESC [ M = F1 ...):
// PuTTY's own entries (putty, putty-256color, ...) and scoansi. Under
// xterm, st, rxvt, linux, screen, tmux and the rest those bytes are a
// mouse report or other keys.
bool sco_function_keys(const char* type);

// Whether the keypad of this terminal type stays in application mode:
// under tmux and screen, which translate the outer terminal's keypad
// themselves and send keypad Enter as LF (Ctrl+J) in numeric mode; and st,
// whose Delete and Ctrl+Delete send ESC [ P and ESC [ M in numeric mode,
// PuTTY's SCO F4 and F1.
bool keeps_application_keypad(const char* type);

// Whether the entry's smkx switches the keypad to application mode (ESC =),
// so that DECKPNM (ESC >) after it puts the keypad back in numeric mode
// while the cursor keys keep the mode that smkx gave them.
bool smkx_switches_keypad();

// Writes a capability string (with its padding, if any) to out.
void write_capability(std::FILE* out, const std::string& text);
// The bytes that write_capability would write.
std::string capability_bytes(const std::string& text);

}  // namespace vx::platform::term
