// The field cycle and its key dispatch.
#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

struct Place {
    std::int16_t col, row;
};
// Cursor places of fields 1 to 10; field 10 is the first cell inside the
// message box.
constexpr Place fields[11] = {{0, 0},   {29, 4}, {61, 4}, {29, 5},  {61, 5}, {29, 8},
                              {63, 8},  {29, 9}, {63, 9}, {29, 10}, {31, 14}};

constexpr std::int16_t list_start = 1;

void plain_key(int key) {
    switch (key) {
    case 1: list = 0; break;
    case 2: list = 1; break;
    case 3: list = 2; break;
    case 4: list = 3; break;
    case 5: list = 4; break;
    case 6: list = 5; break;
    case 7: list = 6; break;
    case 8: list = 7; break;
    case 9: list = 8; break;
    case 10: list = 9; break;
    case 11: list = 10; break;
    case 12: list = 11; break;
    case 13: break;
    case 14: list = 13; break;
    case 15: list = 8; break;
    case 16: list = 12; break;
    case 27: exit_program();
    case 32: spf_value(); break;
    default:
        if (key >= '0' && key <= '9') {
            if (list >= 1 && list <= 4)
                number_input(key, loop1);
            else if (list == 9)
                number_input(key, loop1 + 2);
        } else {
            --list;
        }
    }
}

void extended_key(int scan) {
    switch (scan) {
    case 59:
        write_English();
        list = 0;
        break;
    case 60: break;
    case 62:
        read_English();
        list = 0;
        break;
    case 63: value_inc(); break;
    case 64: value_dec(); break;
    case 72: list = static_cast<std::int16_t>(list - 3); break;
    case 75: list = static_cast<std::int16_t>(list - 2); break;
    case 77: break;
    case 80:
        if (list != 9) ++list;
        break;
    default: --list;
    }
}

}  // namespace

constinit std::int16_t list = list_start;
constinit std::int16_t col = 0;
constinit std::int16_t row = 0;
const std::int16_t loop1 = 7;

void cycle_reset() {
    list = list_start;
    col = 0;
    row = 0;
}

void process() {
    for (;;) {
        list = 1;
        while (list < 11) {
            if (list >= 1 && list <= 10) {
                col = fields[list].col;
                row = fields[list].row;
                gotoxy(col, row);
                judgekey();
            }
            ++list;
        }
    }
}

void judgekey() {
    if (list == 10) {
        message();
        return;
    }
    const int key = getch();
    if (key == 0)
        extended_key(getch());
    else
        plain_key(key);
}

}  // namespace vx
