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
// keypad's top row (the entry's F1 is other bytes).
KeyDecoder key_decoder(int delay_ms, bool utf8);

// Writes a capability string (with its padding, if any) to out.
void write_capability(std::FILE* out, const std::string& text);
// The bytes that write_capability would write.
std::string capability_bytes(const std::string& text);

}  // namespace vx::platform::term
