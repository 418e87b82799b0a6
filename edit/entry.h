// What the address entry and the frequency entry share.
#pragma once

namespace vx {

// A digit key, '0' to '9'.
bool is_digit(int key);
// The frequency branch of number_input.
void frequency_input(int x, int loop);

}  // namespace vx
