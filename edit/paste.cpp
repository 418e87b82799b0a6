// A paste that the terminal marked as one goes into the field it was made
// in, whole, or not at all: typed key by key, the digits of a long paste
// would end one entry and start the next.
#include "edit/paste.h"

#include "core/core.h"
#include "edit/entry.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {

constexpr int paste_room = 256;
constexpr int address_width = 7, frequency_width = 9;
constexpr int point = 46, comma = ',';
constexpr int blank = 32, last_printable = 126;

bool frequency_character(int c) { return is_digit(c) || c == point || c == comma; }

// The paste's text without the line end that a copied line brings along;
// -1 when the terminal could not keep it whole.
int take_paste(char* text) {
    int n = pasted(text, paste_room);
    if (n > 0 && text[n - 1] == key::line_feed) --n;
    if (n > 0 && text[n - 1] == key::enter) --n;
    return n;
}

bool all_of(const char* text, int n, bool (*fits)(int)) {
    for (int k = 0; k < n; ++k)
        if (!fits(static_cast<unsigned char>(text[k]))) return false;
    return true;
}

// Typed ahead when every character fits and the room left takes them all;
// refused whole with a beep otherwise.
void let_in(const char* text, int n, int room, bool (*fits)(int)) {
    if (n > 0 && n <= room && all_of(text, n, fits))
        type_ahead(text, n);
    else
        putch(7);
}

// The entry's count of characters typed is its own, kept with the field.
void paste_in_entry(int width) {
    const bool frequency = list == 9;
    const int typed = frequency ? keysort[0] : keysort[list - 1];
    char text[paste_room];
    const int n = take_paste(text);
    let_in(text, n, width - typed, frequency ? frequency_character : is_digit);
}

}  // namespace

void paste_on_field() {
    char text[paste_room];
    const int n = take_paste(text);
    // An entry begins with a digit; the paste then goes on inside it.
    if (list >= 1 && list <= 4)
        let_in(text, n, address_width, is_digit);
    else if (list == 9 && n > 0 && is_digit(static_cast<unsigned char>(text[0])))
        let_in(text, n, frequency_width, frequency_character);
    else
        putch(7);
    --list;
}


void extended_in_entry(int width) {
    const int scan = getch();
    if (scan == key::paste)
        paste_in_entry(width);
    else
        ungetch(scan);
}

void paste_in_message() {
    char text[paste_room];
    const int n = take_paste(text);
    if (n < 0) {
        putch(7);
        return;
    }
    // Typed as keys are, the printable characters only: a Tab or a line
    // end would leave the editor and carry the rest into the fields.
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        const int c = static_cast<unsigned char>(text[k]);
        if (c >= blank && c <= last_printable) text[kept++] = static_cast<char>(c);
    }
    type_ahead(text, kept);
}

}  // namespace vx
