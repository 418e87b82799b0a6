// The static screen, drawn once at start.
#include "vxprog/conio.h"
#include "screen/screen.h"

namespace vx {
namespace {

void repeat(int c, int times) {
    for (int n = 0; n < times; ++n) putch(c);
}

constexpr int corner_down_right = 0xDA, corner_down_left = 0xBF, corner_up_right = 0xC0, corner_up_left = 0xD9;
constexpr int light_horizontal = 0xC4, light_vertical = 0xB3, double_horizontal = 0xCD;

void message_box() {
    open_area(message_box_area);
    gotoxy(1, 1);
    putch(corner_down_right);
    repeat(light_horizontal, 16);
    putch(corner_down_left);
    gotoxy(1, 6);
    putch(corner_up_right);
    repeat(light_horizontal, 16);
    putch(corner_up_left);
    for (int r = 2; r <= 5; ++r) {
        gotoxy(1, r);
        putch(light_vertical);
        gotoxy(18, r);
        putch(light_vertical);
    }
}

}  // namespace

void mainwindows() {
    clrscr();
    whole_screen();
    cputs("                   VX-4835M Address codeword EEPROM Programmer\n\r");
    cputs("\n\r");
    cputs("                           Address Identify\n\r");
    cputs("       (a) Address A      : 0            (b) Address B    : 0        \n\r");
    cputs("       (c) Address C      : 0            (d) Address D    : 0        \n\r");
    cputs("\n\r");
    cputs("                            Description of SPF\n\r");
    cputs("       (e) Baud Rate      : 1200         (f) Antenna Set    : 0    \n\r");
    cputs("       (g) Signal Polarity: Positive     (h) Pager Language : English   \n\r");
    cputs("       (i) Frequency      : 931.16250 MHz                               \n\r");
    cputs("\n\r");
    cputs("                        (j)Input Greeting Message\n\r");

    message_box();

    open_area(message_text_area);
    cputs("  ALPHANUMERIC\n\r");
    cputs("  4-LINE PAGER\n\r");
    cputs("    [POCSAG]");

    whole_screen();
    gotoxy(1, status_row);
    repeat(double_horizontal, 35);
    textcolor(12);
    cputs("STATUS");
    textcolor(7);
    repeat(double_horizontal, 38);
    cputs("\n\r");

    gotoxy(1, 21);
    repeat(double_horizontal, 79);
    cputs("\n\r");
    cputs(" SPACE-Change SPF Value      F1-EEPROM Write      F5-Value Inc      Esc-Exit\n\r");
    // Exactly 80 characters: the cursor wraps to (1, 24) without a scroll.
    cputs(" TAB  -Switch Paragraph      F4-EEPROM Read       F6-Value Dec      CTL+X       ");
}

}  // namespace vx
