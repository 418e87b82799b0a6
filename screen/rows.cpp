// The text window over the whole screen, and the two message rows: 19, the
// STATUS rule that the entries' errors overwrite, and 20, the transactions'
// status line.
#include "screen/screen.h"
#include "vxprog/conio.h"

namespace vx {

void open_area(const area& a) { window(a.left, a.top, a.right, a.bottom); }

void whole_screen() { open_area(whole_screen_area); }

void clear_status_row() {
    whole_screen();
    gotoxy(1, status_row);
    clreol();
}

void status_error(const char* words) {
    whole_screen();
    gotoxy(1, status_row);
    textcolor(9);
    clreol();
    cputs("   ERROR !  ");
    cputs(words);
    textcolor(7);
}

void status_message(int colour, const char* text) {
    textcolor(colour);
    gotoxy(1, message_row);
    clreol();
    cprint("%s", text);
}

void outcome_error(const char* text) {
    status_message(9, text);
    putch(7);
}

void status_close() {
    gotoxy(1, message_row);
    clreol();
    textcolor(7);
}

}  // namespace vx
