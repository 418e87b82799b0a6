// What the address entry and the frequency entry share.
#pragma once
#include "edit/edit.h"

namespace vx {

// A digit key, '0' to '9'.
bool is_digit(int key);
// The frequency branch of number_input.
void frequency_input(int x, int loop);
// What row 19 shows after "ERROR !" for r; nullptr for none.
const char* refusal_words(refusal r);

}  // namespace vx
