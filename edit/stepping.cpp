// F5 and F6: the address of the current field up or down by one, wrapping
// around the pager's address range.
#include "core/core.h"
#include "edit/edit.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

std::uint32_t* field_address() {
    switch (list) {
    case 1: return &code.addressA;
    case 2: return &code.addressB;
    case 3: return &code.addressC;
    case 4: return &code.addressD;
    default: return nullptr;
    }
}

// Seven blanks in the current colour clear the longest address, so a shorter
// one leaves no digits of the old one behind; the new digits take the colour
// of the blanks.
void blank_field() {
    if (list < 5) {
        cputs("       ");
        gotoxy(col, row);
    }
}

void print_address(std::uint32_t address) { cprint("%lu", static_cast<unsigned long>(address)); }

}  // namespace

void value_inc() {
    blank_field();
    if (std::uint32_t* a = field_address()) {
        *a = *a >= highest_address ? lowest_address : *a + 1;
        print_address(*a);
    }
    --list;
}

void value_dec() {
    blank_field();
    if (std::uint32_t* a = field_address()) {
        *a = *a <= lowest_address ? highest_address : *a - 1;
        print_address(*a);
    }
    --list;
}

}  // namespace vx
