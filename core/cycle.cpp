// The field cycle and its key dispatch.
#include "core/core.h"
#include "edit/edit.h"
#include "edit/paste.h"
#include "eeprom/eeprom.h"
#include "screen/screen.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {

constexpr std::int16_t list_start = 1;

void plain_key(int k) {
    // Ctrl+H is Backspace, Ctrl+I Tab, Ctrl+M Enter.
    switch (k) {
    case key::ctrl('A'): list = 0; break;
    case key::ctrl('B'): list = 1; break;
    case key::ctrl('C'): list = 2; break;
    case key::ctrl('D'): list = 3; break;
    case key::ctrl('E'): list = 4; break;
    case key::ctrl('F'): list = 5; break;
    case key::ctrl('G'): list = 6; break;
    case key::ctrl('H'): list = 7; break;
    case key::ctrl('I'): list = 8; break;
    case key::ctrl('J'): list = 9; break;
    case key::ctrl('K'): list = 10; break;
    case key::ctrl('L'): list = 11; break;
    case key::enter: break;
    case key::ctrl('N'): list = 13; break;
    case key::ctrl('O'): list = 8; break;
    case key::ctrl('P'): list = 12; break;
    case key::esc: exit_program();
    case key::space: spf_value(); break;
    default:
        if (k >= '0' && k <= '9') {
            if (list >= 1 && list <= 4)
                number_input(k, loop1);
            else if (list == 9)
                number_input(k, loop1 + 2);
        } else {
            --list;
        }
    }
}

void extended_key(int scan) {
    switch (scan) {
    case key::f1:
        if (!write_confirmed()) {
            --list;
            break;
        }
        write_English();
        list = 0;
        break;
    case key::f2: break;
    case key::f4:
        read_English();
        list = 0;
        break;
    case key::f5: value_inc(); break;
    case key::f6: value_dec(); break;
    case key::up: list = static_cast<std::int16_t>(list - 3); break;
    case key::left: list = static_cast<std::int16_t>(list - 2); break;
    case key::right: break;
    case key::down:
        if (list != 9) ++list;
        break;
    case key::paste: paste_on_field(); break;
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
                col = static_cast<std::int16_t>(field_places[list].col);
                row = static_cast<std::int16_t>(field_places[list].row);
                gotoxy(col, row);
                judgekey();
            }
            ++list;
        }
    }
}

// Inside screen or tmux, PuTTY's NumLock arrives as F1: there F1 writes only
// after the key Y. Row 20 says so and is cleared again either way.
bool write_confirmed() {
    if (!confirm_write()) return true;
    whole_screen();
    status_message(10, "   Write the pager?  Y writes, any other key does not");
    int k = getch();
    if (k == key::extended) k = -getch();
    status_close();
    return k == 'y' || k == 'Y';
}

void judgekey() {
    if (list == 10) {
        message();
        return;
    }
    const int k = getch();
    if (k == key::extended)
        extended_key(getch());
    else
        plain_key(k);
}

}  // namespace vx
