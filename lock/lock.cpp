// The pager lock: a pager whose word 19 holds the lock marker is left alone
// unless the operator opens the unlock prompt with Alt+P and types the code.
// Nothing on the screen tells that the pager is locked.
#include "lock/lock.h"

#include <cstdio>

#include "core/core.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {
using key::enter, key::esc, key::backspace, key::line_feed;
constexpr std::int16_t digits_of(std::uint32_t n) {
    std::int16_t d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}
constexpr std::int16_t largest_address_digits = digits_of(highest_address);
}  // namespace

constinit std::uint32_t password = 0;
constinit std::int16_t passok = 0;
constinit std::int16_t code_given = 0;

void lock_reset() {
    password = 0;
    passok = 0;
    code_given = 0;
}

void error_message() {
    passok = 0;
    code_given = 0;
    // The silent wait takes a key pressed after the lock check only.
    flush_keys();
    if (getch() != key::extended) return;
    if (getch() == key::alt_p) {
        code_given = 1;
        password_bar();
    } else {
        putch(7);
    }
}

// A code from the settings is the unlock code itself: typed at the prompt it
// would be accepted.
void settings_code() {
    std::uint32_t unlock = 0;
    code_given = unlock_code(unlock) ? 1 : 0;
    passok = code_given;
}

// The standard conversion: leading blanks, one '-', digits up to the first
// character that is not one. The prompt's seven characters stay within 32
// signed bits; a longer text wraps modulo 2^32 instead of overflowing.
std::uint32_t code_of(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    const bool negative = *text == '-';
    if (negative) ++text;
    std::uint32_t v = 0;
    while (*text >= '0' && *text <= '9') v = v * 10 + static_cast<std::uint32_t>(*text++ - '0');
    return negative ? 0u - v : v;
}

void password_bar() {
    passok = 0;
    password = rddrcd(password);
    std::uint32_t unlock = 0;
    passok = (unlock_code(unlock) && password == unlock) ? 1 : 0;
    password = 0;  // a typed code stays in memory no longer than its prompt
}

std::uint32_t rddrcd(std::uint32_t) {
    char width_text[12];
    const int width = std::snprintf(width_text, sizeof width_text, "%1ld", static_cast<long>(highest_address));
    int first = 0;
    for (;;) {
        first = getch();
        if ((first >= '0' && first <= '9') || first == '-') {
            for (int n = 0; n < width; ++n) cprint(" ");
            for (int n = 0; n < width; ++n) putch(backspace);
            break;
        }
        if (first == enter || first == line_feed || first == esc) break;
    }
    ungetch(first);
    char buffer[largest_address_digits + 1];
    getline(largest_address_digits, buffer);
    const std::uint32_t typed = code_of(buffer);
    // The typed characters do not outlive their conversion.
    for (char& c : buffer) *static_cast<volatile char*>(&c) = 0;
    return typed;
}

// The code is never shown: each character echoes as '*'. Esc ends the entry
// as if nothing had been typed.
int getline(std::int16_t maxlen, char* buffer) {
    int n = 0;
    for (;;) {
        const int c = getch();
        if (c == enter || c == line_feed) break;
        if (c == esc) {
            while (n > 0) {
                putch(backspace);
                cprint(" ");
                putch(backspace);
                --n;
            }
            break;
        }
        if (c == key::extended) {
            getch();
        } else if (c == backspace) {
            if (n > 0) {
                --n;
                putch(backspace);
                cprint(" ");
                putch(backspace);
            }
        } else if (c >= 32 && c <= 126 && n < maxlen) {
            buffer[n++] = static_cast<char>(c);
            cprint("*");
        }
    }
    buffer[n] = '\0';
    return n;
}

}  // namespace vx
