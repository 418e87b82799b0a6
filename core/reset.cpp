#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"
#include "lock/lock.h"

namespace vx {

void reset_state() {
    settings_reset();
    start_reset();
    cycle_reset();
    image_reset();
    words_reset();
    outcome_reset();
    lock_reset();
    entry_reset();
}

}  // namespace vx
