// The four option fields of the SPF block, stepped by Space.
#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

// Option bits in the staged EEPROM words 8 (eepary[9]) and 16 (eepary[17]).
constexpr std::uint32_t baud17 = 0x10;      // low bit of the baud code, bits 4 and 5 of word 16
constexpr std::uint32_t anti9 = 0x1000;     // antenna set, word 8
constexpr std::uint32_t rf17_in = 0x8000;   // signal polarity, word 16
constexpr std::uint32_t Lang_Country = 7;   // language number, bits 12 to 14 of word 16
constexpr int language_shift = 12;

void baud_rate_step() {
    std::uint8_t next = 0;
    const char* text = nullptr;
    switch (code.baud_rate) {
    case 0x10: next = 0x20; text = "512 "; break;
    case 0x20: next = 0x30; text = "1200"; break;
    case 0x30: next = 0x10; text = "2400"; break;
    default: return;
    }
    code.baud_rate = next;
    eepary[17] = (eepary[17] & ~(3 * baud17)) | next;
    cprint("%s", text);
}

void antenna_step() {
    if (code.beep_tone & 1) {
        code.beep_tone = static_cast<std::uint8_t>(code.beep_tone & ~1);
        eepary[9] &= ~anti9;
        cprint("0");
    } else {
        code.beep_tone = static_cast<std::uint8_t>(code.beep_tone | 1);
        eepary[9] |= anti9;
        cprint("1");
    }
}

void polarity_step() {
    if (code.polarity == 0) {
        code.polarity = 0x80;
        eepary[17] |= rf17_in;
        cprint("Negative");
    } else {
        code.polarity = 0;
        eepary[17] &= ~rf17_in;
        cprint("Positive");
    }
}

// The name that a step arrives at, by language number; the trailing blanks
// wipe the tail of a longer name shown before.
constexpr const char* language_texts[8] = {"English  ", "France   ", "German   ", "Spanish  ",
                                           "Swedish  ", "Italian  ", "Russian   ", "Latin    "};

void language_step() {
    if (code.language > Lang_Country) return;
    const std::uint8_t next = static_cast<std::uint8_t>((code.language + 1) & Lang_Country);
    code.language = next;
    eepary[17] = (eepary[17] & ~(Lang_Country << language_shift)) |
                 (static_cast<std::uint32_t>(next) << language_shift);
    cprint("%s", language_texts[next]);
}

}  // namespace

// The text goes where the field cycle put the cursor and takes the colour of
// the field beneath it.
void spf_value() {
    switch (list) {
    case 5: baud_rate_step(); break;
    case 6: antenna_step(); break;
    case 7: polarity_step(); break;
    case 8: language_step(); break;
    default: break;
    }
    --list;
}

}  // namespace vx
