// The steps that the read and the write share: the lock check, the
// messages on row 20 and their key waits.
#pragma once

namespace vx {

// Clears row 20 in colour and prints text there: the text takes the colour
// of the cleared cells.
void status_message(int colour, const char* text);
// A transaction that failed: its message in colour 9 and a beep.
void outcome_error(const char* text);
// Waits for one key: both bytes of an extended key.
void wait_any_key();
void status_close();
// The lock check that opens every transaction: false when the pager is
// locked and the code was not given, and the transaction ends here.
bool lock_check();

}  // namespace vx
