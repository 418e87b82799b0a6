// Digit entry of the four pager addresses, in place on their fields.
#include <algorithm>

#include "core/core.h"
#include "edit/edit.h"
#include "edit/entry.h"
#include "edit/paste.h"
#include "screen/screen.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {

constexpr int address_digits = 7;
// A line feed ends an entry as Enter does (outside an entry it is Ctrl+J,
// the jump to field j).
using key::tab, key::enter, key::backspace, key::line_feed;

void open_address_window() { open_area(address_entry_areas[list - 1]); }

void clear_digits(std::int16_t* d) {
    for (int k = 0; k < address_digits; ++k) d[k] = 0;
}

std::uint32_t& field_member() {
    switch (list) {
    case 1: return code.addressA;
    case 2: return code.addressB;
    case 3: return code.addressC;
    default: return code.addressD;
    }
}

// Leaves only with an accepted number; a refused one blanks the field and
// the entry starts over on it.
void address_input(int x, int loop) {
    const int width = std::clamp(loop, 1, address_digits);
    std::int16_t* d = value[list - 1];
    std::int16_t& n = keysort[list - 1];

    open_address_window();
    n = 0;
    clear_digits(d);
    gotoxy(1, 1);
    d[0] = static_cast<std::int16_t>(x - '0');
    cprint("%d", d[0]);
    n = 1;
    for (int k = n; k < width; ++k) cputs(" ");
    gotoxy(n + 1, 1);

    for (;;) {
        if (n == width) {
            if (calc() == 0) break;
            n = 0;
            clear_digits(d);
            continue;
        }
        const int k = getch();
        if (n == 0 && is_digit(k)) {
            clear_status_row();
            open_address_window();
            gotoxy(1, 1);
        }
        if (is_digit(k)) {
            d[n] = static_cast<std::int16_t>(k - '0');
            cprint("%d", d[n]);
            ++n;
        } else if (k == tab || k == enter || k == line_feed) {
            if (calc() == 0) break;
            n = 0;
            clear_digits(d);
        } else if (k == key::extended) {
            extended_in_entry(width);
        } else if (k == backspace && n > 0) {
            --n;
            for (int k = n; k < address_digits; ++k) d[k] = 0;
            gotoxy(n + 1, 1);
            cputs(" ");
            gotoxy(n + 1, 1);
        }
    }
    whole_screen();
}

}  // namespace

bool is_digit(int key) { return key >= '0' && key <= '9'; }

void number_input(int x, int loop) {
    if (list >= 1 && list <= 4)
        address_input(x, loop);
    else if (list == 9)
        frequency_input(x, loop);
}

// The digits typed stand left in value; right-justified they give the
// address. Only the digit row changes: the field keeps what was typed.
int calc() {
    std::int16_t* d = value[list - 1];
    const int n = keysort[list - 1];
    if (n != address_digits) {
        for (int k = n - 1; k >= 0; --k) {
            d[k + address_digits - n] = d[k];
            d[k] = 0;
        }
    }
    const std::uint32_t a = 1000000u * static_cast<std::uint32_t>(d[0]) + 100000u * static_cast<std::uint32_t>(d[1]) +
                            10000u * static_cast<std::uint32_t>(d[2]) + 1000u * static_cast<std::uint32_t>(d[3]) +
                            100u * static_cast<std::uint32_t>(d[4]) + 10u * static_cast<std::uint32_t>(d[5]) +
                            static_cast<std::uint32_t>(d[6]);
    field_member() = a;
    entry_refusal = refusal::none;
    if (a == 0 || (a >= lowest_address && a <= highest_address)) return 0;
    input_error();
    return 1;
}

// Eight blanks: the seven digit columns and the one after them.
void input_error() {
    entry_refusal = refusal::address;
    open_address_window();
    gotoxy(1, 1);
    cputs("        ");
    status_error(refusal_words(refusal::address));
    open_address_window();
    gotoxy(1, 1);
}

}  // namespace vx
