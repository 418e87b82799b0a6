// The read transaction (F4): the pager's EEPROM into the settings.
#include "eeprom/eeprom.h"
#include "eeprom/steps.h"
#include "screen/screen.h"

namespace vx {

void read_pager() {
    if (no_chip) {
        outcome = verdict::read_no_chip;
        return;
    }
    eeprd();
    read_check = image_checksum();
    if (no_chip) {
        outcome = verdict::read_no_chip;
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
    if (!no_chip) status_message(10, "   Read Start ...   Please Wait !");
    read_pager();
    if (outcome == verdict::read_ok || outcome == verdict::read_checksum) display_back();
    show_outcome();
    wait_any_key();
    status_close();
    return 2;
}

}  // namespace vx
