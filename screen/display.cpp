// The redraw of every value from the settings, after a read.
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"
#include "screen/screen.h"

namespace vx {
namespace {

// Each address is cleared within its own window, so the clearing never
// reaches the next label.
void address_at(int left, int top, int right, std::uint32_t address) {
    window(left, top, right, top + 1);
    clreol();
    gotoxy(1, 1);
    cprint("%lu", static_cast<unsigned long>(address));
}

const char* baud_text(std::uint32_t bits) {
    switch (bits & 0x30) {
    case 0x20: return "512 ";
    case 0x30: return "1200 ";
    case 0x10: return "2400 ";
    default: return "";
    }
}

const char* language_text(std::uint32_t bits) {
    static constexpr const char* texts[8] = {"English", "France ", "German ",  "Spanish",
                                             "Swedish  ", "Italian  ", "Russian ", "Latin   "};
    return texts[(bits & 0x7000) >> 12];
}

}  // namespace

void display_back() {
    address_at(29, 4, 38, code.addressA);
    address_at(61, 4, 68, code.addressB);
    address_at(29, 5, 38, code.addressC);
    address_at(61, 5, 68, code.addressD);
    window(1, 1, 80, 25);

    gotoxy(29, 8);
    cprint("%s", baud_text(eepary[17]));
    gotoxy(63, 8);
    cprint("%s", (eepary[9] & 0x1000) ? "1" : "0");
    gotoxy(29, 9);
    cprint("%s", (eepary[17] & 0x8000) ? "Negative" : "Positive");
    gotoxy(29, 10);
    cprint("%d%d%d", valuex[0][0], valuex[0][1], valuex[0][2]);
    cprint(".");
    cprint("%d%d%d%d", valuex[0][4], valuex[0][5], valuex[0][6], valuex[0][7]);
    gotoxy(63, 9);
    cprint("%s", language_text(eepary[17]));

    window(31, 14, 46, 17);
    clrscr();
    for (int r = 1; r <= 4; ++r) {
        gotoxy(1, r);
        for (int c = 0; c < 16; ++c) cprint("%c", static_cast<int>(code.message[r - 1][c] & 0xFF));
    }
    window(1, 1, 80, 25);
}

}  // namespace vx
