// The transactions' messages on row 20 and their key waits.
#pragma once

namespace vx {

// Clears row 20 in colour and prints text there: the text takes the colour
// of the cleared cells.
void status_message(int colour, const char* text);
// Waits for one key: both bytes of an extended key.
void wait_any_key();
void status_close();
// The end of a transaction on a locked pager whose code was not given.
void lock_refused();

}  // namespace vx
