// The read transaction (F4): the pager's EEPROM into the settings.
#include "eeprom/eeprom.h"
#include "eeprom/steps.h"
#include "screen/screen.h"
#include "vxprog/conio.h"

namespace vx {

int read_English() {
    if (!lock_check()) return 2;
    whole_screen();
    status_message(10, "   Read Start ...   Please Wait !");
    eeprd();
    read_check = image_checksum();
    if (image_word(19) != image_marker) {
        outcome_error("   Read Error! Press any Key to Continus");
        wait_any_key();
    } else if (image_word(57) != swap_bytes(PassWord)) {
        status_message(10, "   Verify Error ! Press any Key to Continus");
        wait_any_key();
    } else {
        unpack_image();
        display_back();
        // A pager that changed its own words stays readable; the operator
        // learns that the image is not as it was written.
        if (read_check == (image_word(17) & 0xFFFF)) {
            status_message(10, "   Read OK ! Press any Key to Continus");
        } else {
            outcome_error("   Read OK ! Checksum Error ! Press any Key to Continus");
        }
        wait_any_key();
    }
    status_close();
    return 2;
}

}  // namespace vx
