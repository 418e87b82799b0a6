#include "eeprom/steps.h"

#include "eeprom/eeprom.h"
#include "lock/lock.h"
#include "screen/screen.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {

// After the lock handling: the transaction goes on only with the code accepted.
bool lock_opened() {
    if (passok) return true;
    outcome = code_given ? verdict::code_refused : verdict::locked;
    return false;
}

}  // namespace

constinit std::int16_t outcome_waiting = 0;

// Keys typed during the exchange are dropped: the message stays until a
// key pressed after it, and a held key starts no second exchange.
void wait_any_key() {
    flush_keys();
    outcome_waiting = 1;
    if (getch() == key::extended) getch();
    outcome_waiting = 0;
}

constinit std::uint32_t lock_first = 0, lock_second = 0;
constinit std::uint32_t lock_again[3] = {};
constinit std::int16_t lock_unsure = 0;
constinit std::int16_t lock_near = 0;

bool near_lock_marker(std::uint32_t word) {
    int bits = 0;
    for (std::uint32_t d = (word ^ lock_marker) & 0xFFFFu; d; d &= d - 1) ++bits;
    return bits <= 2;
}

// On a noisy link (a worn jig, a long cable, a sagging supply) one bit of
// word 19 in a few thousand reads comes back wrong, and a single read can
// turn the lock marker into something else and open a locked pager. So the
// lock words are read twice in one exchange, the second time straight after
// word 21 (6 x 53 ms instead of 3): the pager counts as unlocked only when
// both reads of word 19 agree and neither is the marker. Words 20 and 21
// are taken from the second read, which has slots of its own: both reads
// land only at the close.
bool pager_locked() {
    outcome = verdict::none;
    words_open();
    for (j = 19; j <= 21; ++j) word_read(j, pager[j]);
    for (j = 19; j <= 21; ++j) word_read(j, lock_again[j - 19]);
    words_close();
    lock_first = pager[19];
    for (j = 19; j <= 21; ++j) pager[j] = lock_again[j - 19];
    lock_second = pager[19];
    const bool marked = lock_first == lock_marker || lock_second == lock_marker;
    lock_unsure = (!no_chip && !marked && lock_first != lock_second) ? 1 : 0;
    lock_near = (!marked && (near_lock_marker(lock_first) || near_lock_marker(lock_second))) ? 1 : 0;
    if (marked) pager[19] = lock_marker;
    return !no_chip && marked;
}

// The same bit misread in both reads turns the marker into a word near it
// that both reads agree on; a write must not take that for an open pager.
bool pager_locked_for_write() {
    const bool marked = pager_locked();
    if (no_chip || !(marked || lock_near)) return false;
    lock_unsure = 0;
    pager[19] = lock_marker;
    return true;
}

bool lock_check_code() {
    if (!pager_locked()) return true;
    settings_code();
    return lock_opened();
}

// Row 19 is a row of the whole screen, also when the transaction started in
// the greeting editor's window.
namespace {
bool lock_handled() {
    error_message();
    if (lock_opened()) return true;
    clear_status_row();
    textcolor(7);
    return false;
}
}  // namespace

bool lock_check() { return !pager_locked() || lock_handled(); }
bool lock_check_write() { return !pager_locked_for_write() || lock_handled(); }

}  // namespace vx
