#include "eeprom/steps.h"

#include "eeprom/eeprom.h"
#include "lock/lock.h"
#include "screen/screen.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {

// After the lock handling: the transaction goes on only with the code accepted.
bool lock_opened() {
    if (passok) return true;
    outcome = code_given ? verdict::code_refused : verdict::locked;
    return false;
}

}  // namespace

constinit std::int16_t outcome_waiting = 0;

// Keys typed during the exchange are dropped: the message stays until a
// key pressed after it, and a held key starts no second exchange.
void wait_any_key() {
    flush_keys();
    outcome_waiting = 1;
    if (getch() == key::extended) getch();
    outcome_waiting = 0;
}

bool pager_locked() {
    outcome = verdict::none;
    check_pager();
    return !no_chip && pager[19] == lock_marker;
}

bool lock_check_code() {
    if (!pager_locked()) return true;
    settings_code();
    return lock_opened();
}

// Row 19 is a row of the whole screen, also when the transaction started in
// the greeting editor's window.
bool lock_check() {
    if (!pager_locked()) return true;
    error_message();
    if (lock_opened()) return true;
    clear_status_row();
    textcolor(7);
    return false;
}

}  // namespace vx
