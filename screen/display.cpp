// The redraw of every value from the settings, after a read.
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"
#include "screen/screen.h"

namespace vx {
namespace {

void address_at(const area& a, std::uint32_t address) {
    open_area(a);
    clreol();
    gotoxy(1, 1);
    cprint("%lu", static_cast<unsigned long>(address));
}

void at_field(int field) { gotoxy(field_places[field].col, field_places[field].row); }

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
    const std::uint32_t* const addresses[4] = {&code.addressA, &code.addressB, &code.addressC, &code.addressD};
    for (int a = 0; a < 4; ++a) address_at(address_shown_areas[a], *addresses[a]);
    whole_screen();

    at_field(5);
    cprint("%s", baud_text(eepary[17]));
    at_field(6);
    cprint("%s", (eepary[9] & 0x1000) ? "1" : "0");
    at_field(7);
    cprint("%s", (eepary[17] & 0x8000) ? "Negative" : "Positive");
    at_field(9);
    cprint("%d%d%d", valuex[0][0], valuex[0][1], valuex[0][2]);
    cprint(".");
    cprint("%d%d%d%d", valuex[0][4], valuex[0][5], valuex[0][6], valuex[0][7]);
    at_field(8);
    cprint("%s", language_text(eepary[17]));

    open_area(message_text_area);
    clrscr();
    for (int r = 1; r <= 4; ++r) {
        gotoxy(1, r);
        for (int c = 0; c < 16; ++c) cprint("%c", static_cast<int>(code.message[r - 1][c] & 0xFF));
    }
    whole_screen();
}

}  // namespace vx
