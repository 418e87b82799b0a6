// Digit entry of the four pager addresses, in place on their fields.
#include <algorithm>

#include "core/core.h"
#include "edit/edit.h"
#include "edit/entry.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

constexpr int address_digits = 7;
constexpr std::uint32_t lowest = 8;
constexpr std::uint32_t highest = 2097151;
constexpr int tab = 9, enter = 13, backspace = 8;

struct Area {
    int left, top, right, bottom;
};
// The text window of each address field, by list - 1.
constexpr Area address_areas[4] = {{29, 4, 40, 5}, {61, 4, 70, 5}, {29, 5, 40, 6}, {61, 5, 70, 6}};

void open_address_window() {
    const Area& a = address_areas[list - 1];
    window(a.left, a.top, a.right, a.bottom);
}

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
        const int key = getch();
        if (n == 0 && is_digit(key)) {
            clear_status_row();
            open_address_window();
            gotoxy(1, 1);
        }
        if (is_digit(key)) {
            d[n] = static_cast<std::int16_t>(key - '0');
            cprint("%d", d[n]);
            ++n;
        } else if (key == tab || key == enter) {
            if (calc() == 0) break;
            n = 0;
            clear_digits(d);
        } else if (key == backspace && n > 0) {
            --n;
            for (int k = n; k < address_digits; ++k) d[k] = 0;
            gotoxy(n + 1, 1);
            cputs(" ");
            gotoxy(n + 1, 1);
        }
    }
    window(1, 1, 80, 25);
}

}  // namespace

bool is_digit(int key) { return key >= '0' && key <= '9'; }

void clear_status_row() {
    window(1, 1, 80, 25);
    gotoxy(1, 19);
    clreol();
}

void status_error(const char* text) {
    window(1, 1, 80, 25);
    gotoxy(1, 19);
    textcolor(9);
    clreol();
    cputs(text);
    textcolor(7);
}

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
    if (a == 0 || (a >= lowest && a <= highest)) return 0;
    input_error();
    return 1;
}

// Eight blanks: the seven digit columns and the one after them.
void input_error() {
    open_address_window();
    gotoxy(1, 1);
    cputs("        ");
    status_error("   ERROR !  Your Must Input 8 to 2097151");
    open_address_window();
    gotoxy(1, 1);
}

}  // namespace vx
