// The read transaction (F4): the pager's EEPROM into the settings.
#include "eeprom/eeprom.h"
#include "eeprom/steps.h"
#include "screen/screen.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

// The carried words are never shown, and the checksum does not cover them,
// so a bit that the link flips there would go back into the pager with the
// next write and stay. Each is read again right after the sixty until four
// reads of it in a row agree, at most eight reads in all (3 x 3 x 53 ms
// more on a clean link): two reads that agree on a flipped bit come about
// 48 p^2 a read, four in a row about 48 p^4. When a word does not come to
// four in a row the read is refused and the slots keep what an earlier
// read agreed on. True when all three came to it.
constexpr int carried_run = 4, carried_reads_max = 8;

bool carried_words_agree(const std::uint32_t (&before)[3]) {
    bool agree = true;
    for (int k = 0; k < 3 && agree; ++k) {
        const auto w = static_cast<std::uint16_t>(carried_words[k]);
        // Each read in a slot of its own; whether to read once more follows
        // from the read before.
        std::uint32_t reads[carried_reads_max] = {image_word(w) & 0xFFFF};
        int n = 1, run = 1;
        for (; n < carried_reads_max && run < carried_run && !no_chip; ++n) {
            word_read(w, reads[n]);
            samples_due();
            run = reads[n] == reads[n - 1] ? run + 1 : 1;
        }
        // A dummy 1 is DO left high: reads of 0xFFFF that agree say nothing.
        agree = run >= carried_run && !no_chip;
        if (agree) image_word(w) = reads[n - 1];
    }
    words_close();
    if (!agree)
        for (int k = 0; k < 3; ++k) image_word(carried_words[k]) = before[k];
    return agree;
}

}  // namespace

void read_pager() {
    if (no_chip) {
        outcome = verdict::read_no_chip;
        return;
    }
    if (lock_unsure) {
        outcome = verdict::read_unsure;
        return;
    }
    std::uint32_t carried[3] = {};
    for (int k = 0; k < 3; ++k) carried[k] = image_word(carried_words[k]);
    eeprd();
    read_check = image_checksum();
    if (no_chip) {
        for (int k = 0; k < 3; ++k) image_word(carried_words[k]) = carried[k];
        outcome = verdict::read_no_chip;
    } else if (!carried_words_agree(carried)) {
        outcome = no_chip ? verdict::read_no_chip : verdict::read_unsure;
    } else if (image_word(19) != image_marker) {
        outcome = verdict::marker_refused;
    } else if (image_word(57) != swap_bytes(PassWord)) {
        outcome = verdict::signature_refused;
    } else {
        unpack_image();
        // A pager that changed its own words stays readable; the operator
        // learns that the image is not as it was written.
        outcome = read_check == (image_word(17) & 0xFFFF) ? verdict::read_ok : verdict::read_checksum;
    }
}

int read_English() {
    if (!lock_check()) return 2;
    whole_screen();
    if (!no_chip && !lock_unsure) status_message(10, "   Read Start ...   Please Wait !");
    read_pager();
    if (outcome == verdict::read_ok || outcome == verdict::read_checksum) display_back();
    show_outcome();
    wait_any_key();
    status_close();
    return 2;
}

}  // namespace vx
