// Pastes into the fields (the key key::paste).
#pragma once

namespace vx {

// A paste on a field of the cycle: it starts the field's entry with its
// characters when they all fit, else a beep. Leaves list one lower: the
// cycle visits the same field again, where the entry then begins.
void paste_on_field();
// The scan code of an extended key read inside the address or frequency
// entry of the field in list, of the width the entry was opened with: a
// paste's is let in whole, with what the entry holds, or refused with a
// beep; any other is pushed back, to be judged as a key of its own (Alt+N's
// 49 is the digit 1).
void extended_in_entry(int width);
// A paste in the greeting editor: its printable characters typed.
void paste_in_message();

}  // namespace vx
