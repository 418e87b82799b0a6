// What the address entry and the frequency entry share.
#pragma once

namespace vx {

// A digit key, '0' to '9'.
bool is_digit(int key);
// Row 19 of the whole screen, cleared in the current colour.
void clear_status_row();
// An entry error on row 19 in colour 9, over whatever the row held; leaves the
// whole screen as the window and colour 7 in force.
void status_error(const char* text);
// The frequency branch of number_input.
void frequency_input(int x, int loop);

}  // namespace vx
