// The write transaction (F1): the settings into the pager's EEPROM.
#include "eeprom/eeprom.h"
#include "eeprom/steps.h"
#include "screen/screen.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

// Every word as it was sent, read back the way a read reads them; bit n of
// the result stands for word n.
std::uint64_t words_read_back_differ() {
    eepverify();
    std::uint64_t differ = 0;
    for (int w = 0; w < 60; ++w)
        if ((verify_image[w] & 0xFFFF) != (image_word(w) & 0xFFFF)) differ |= std::uint64_t{1} << w;
    return differ;
}

}  // namespace

void write_pager() {
    if (no_chip) {
        outcome = verdict::write_no_chip;
        return;
    }
    if (lock_unsure) {
        outcome = verdict::write_unsure;
        return;
    }
    write_check = 0;
    differing_words = 0;
    pack_image();
    eepwr();
    checkwrite();
    // A poll that ran out left words unwritten, whatever word 17 says.
    if (write_timeout) {
        outcome = verdict::poll_ran_out;
    } else if (no_chip) {
        outcome = verdict::write_no_chip;
    } else if (write_check != (image_word(17) & 0xFFFF)) {
        outcome = verdict::checksum_differs;
    } else if (!verify_full()) {
        outcome = verdict::write_ok;
    } else {
        differing_words = words_read_back_differ();
        outcome = no_chip ? verdict::write_no_chip : differing_words ? verdict::verify_differs : verdict::write_ok;
    }
}

int write_English() {
    if (!lock_check_write()) return 2;
    whole_screen();
    if (!no_chip && !lock_unsure) status_message(10, "   Write Start...  Please Wait !");
    write_pager();
    show_outcome();
    wait_any_key();
    status_close();
    return 2;
}

}  // namespace vx
