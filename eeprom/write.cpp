// The write transaction (F1): the settings into the pager's EEPROM.
#include "eeprom/eeprom.h"
#include "eeprom/steps.h"
#include "screen/screen.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

// Every word as it was sent, read back the way a read reads them.
bool all_words_read_back() {
    eepverify();
    for (int w = 0; w < 60; ++w)
        if ((verify_image[w] & 0xFFFF) != (image_word(w) & 0xFFFF)) return false;
    return true;
}

}  // namespace

int write_English() {
    if (!lock_check()) return 2;
    whole_screen();
    status_message(10, "   Write Start...  Please Wait !");
    write_check = 0;
    pack_image();
    eepwr();
    checkwrite();
    // A poll that ran out left words unwritten, whatever word 17 says.
    bool written = !write_timeout && write_check == (image_word(17) & 0xFFFF);
    if (written && verify_full()) written = all_words_read_back();
    if (written) {
        status_message(10, "    Write OK! Press any key to continus");
    } else {
        outcome_error("    Write Error! Press any key to continus");
    }
    wait_any_key();
    status_close();
    return 2;
}

}  // namespace vx
