#include "eeprom/steps.h"

#include "eeprom/eeprom.h"
#include "lock/lock.h"
#include "vxprog/conio.h"

namespace vx {

void status_message(int colour, const char* text) {
    textcolor(colour);
    gotoxy(1, 20);
    clreol();
    cprint("%s", text);
}

void outcome_error(const char* text) {
    status_message(9, text);
    putch(7);
}

void wait_any_key() {
    if (getch() == 0) getch();
}

void status_close() {
    gotoxy(1, 20);
    clreol();
    textcolor(7);
}

// Row 19 is a row of the whole screen, also when the transaction started in
// the greeting editor's window.
bool lock_check() {
    check_pager();
    if (pager[19] != lock_marker) return true;
    error_message();
    if (passok) return true;
    window(1, 1, 80, 25);
    gotoxy(1, 19);
    clreol();
    textcolor(7);
    return false;
}

}  // namespace vx
