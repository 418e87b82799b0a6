// Entry of the receive frequency in MHz, and the two divider values of the
// pager's frequency synthesizer that follow from it.
#include <algorithm>
#include <cfloat>

#include "core/core.h"
#include "edit/edit.h"
#include "edit/entry.h"
#include "edit/paste.h"
#include "screen/screen.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {

constexpr int frequency_places = 9;
constexpr int point = 46;
// The keypad's decimal key of the comma layouts types a comma: it is the
// point too, stored and shown as one.
constexpr int comma = ',';
using key::tab, key::enter, key::backspace, key::line_feed;

// The conversion rounds every step to single precision, as the pager's
// counters were worked out; wider intermediate floats would move N at the
// edges of a step.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round to single precision");

// N counts 12.5 kHz steps of the local oscillator, which runs 21.4 MHz below
// the receive frequency; R changes at 900 MHz.
constexpr float last_digit_divisor = 10.0f;
constexpr float offset_khz = -21400.0f;
constexpr float step_khz = 12.5f;
constexpr float r_change_khz = 900000.0f;
constexpr std::uint32_t n_lowest = 4032, n_highest = 262143;
constexpr std::uint32_t r_lowest = 40, r_highest = 65528;
constexpr std::uint32_t r_below = 384, r_above = 640;

void open_frequency_window() { open_area(frequency_area); }

void clear_places() {
    for (int k = 0; k < frequency_places; ++k) valuex[0][k] = 0;
}

// Eight blanks over columns 29 to 36; a ninth character typed in column 37
// stays.
void counter_error(refusal why) {
    entry_refusal = why;
    open_frequency_window();
    gotoxy(1, 1);
    cputs("        ");
    status_error(refusal_words(why));
    gotoxy(1, 1);
}

}  // namespace

// A '.' (or ',') is taken at any place, as the code 46; the conversion reads
// the cells as they are.
void frequency_input(int x, int loop) {
    const int width = std::clamp(loop, 1, frequency_places);
    std::int16_t* c = valuex[0].data();
    std::int16_t& n = keysort[0];

    open_frequency_window();
    n = 0;
    clear_places();
    gotoxy(1, 1);
    c[0] = static_cast<std::int16_t>(x - '0');
    cprint("%d", c[0]);
    n = 1;
    for (int k = n; k < width; ++k) cputs(" ");
    gotoxy(n + 1, 1);

    while (n != width) {
        const int k = getch();
        if (n == 0 && is_digit(k)) {
            clear_status_row();
            open_frequency_window();
            gotoxy(1, 1);
        }
        if (is_digit(k)) {
            c[n] = static_cast<std::int16_t>(k - '0');
            cprint("%d", c[n]);
            ++n;
        } else if (k == point || k == comma) {
            c[n] = point;
            cprint(".");
            ++n;
        } else if (k == tab || k == enter || k == line_feed) {
            break;
        } else if (k == key::extended) {
            extended_in_entry(width);
        } else if (k == backspace && n > 0) {
            --n;
            for (int k = n; k < frequency_places; ++k) c[k] = 0;
            gotoxy(n + 1, 1);
            cputs(" ");
            gotoxy(n + 1, 1);
        }
    }
    calc_Fre(loop);
    whole_screen();
}

// Place 3 (the decimal point) and place 8 (the fifth decimal) are not read.
// The sum is formed modulo 2^32, so cells that hold more than a digit cannot
// overflow it.
void frequency_of_digits() {
    const std::int16_t* c = valuex[0].data();
    const auto cell = [c](int k) { return static_cast<std::uint32_t>(c[k]); };
    const std::uint32_t s = 100000u * cell(0) + 10000u * cell(1) + 1000u * cell(2) + 100u * cell(4) +
                            10u * cell(5) + cell(6);
    const float whole = static_cast<float>(static_cast<std::int32_t>(s));
    const float tenth = static_cast<float>(c[7]) / last_digit_divisor;
    Frequncy = whole + tenth;
}

void counters_of_frequency() {
    const double n = (static_cast<double>(Frequncy) + static_cast<double>(offset_khz)) / static_cast<double>(step_khz);
    N_Counter = static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
    R_Counter = Frequncy < r_change_khz ? r_below : r_above;
}

int calc_Fre(int) {
    entry_refusal = refusal::none;
    frequency_of_digits();
    counters_of_frequency();
    if (N_Counter < n_lowest || N_Counter > n_highest) counter_error(refusal::n_counter);
    if (R_Counter < r_lowest || R_Counter > r_highest) counter_error(refusal::r_counter);
    return 0;
}

}  // namespace vx
