#include "eeprom/steps.h"

#include "eeprom/eeprom.h"
#include "lock/lock.h"
#include "screen/screen.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {

void wait_any_key() {
    if (getch() == key::extended) getch();
}

// Row 19 is a row of the whole screen, also when the transaction started in
// the greeting editor's window.
bool lock_check() {
    check_pager();
    if (pager[19] != lock_marker) return true;
    error_message();
    if (passok) return true;
    clear_status_row();
    textcolor(7);
    return false;
}

}  // namespace vx
