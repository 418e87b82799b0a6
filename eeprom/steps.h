// The steps that the read and the write share: the lock check and the key
// wait of an outcome.
#pragma once

namespace vx {

// Waits for one key: both bytes of an extended key.
void wait_any_key();
// The lock check that opens every transaction: false when the pager is
// locked and the code was not given, and the transaction ends here.
bool lock_check();
// The same for F1, with a lock word near the marker taken for the marker.
bool lock_check_write();

}  // namespace vx
