// The EEPROM image tables.
#include "eeprom/eeprom.h"

namespace vx {

std::uint32_t eeprom[22] = {};
std::uint32_t eeprom1[38] = {};
std::uint32_t pager[22] = {};
std::uint32_t eepary[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8000, 0x5AA5, 0, 0, 0, 0, 0, 0, 0x78, 0};
std::uint32_t read_check = 0;
// Marks the images that this program wrote; not a secret.
const std::uint32_t PassWord = 0x4835;

void image_reset() {
    for (auto& s : eeprom) s = 0;
    for (auto& s : eeprom1) s = 0;
    for (auto& s : pager) s = 0;
    for (auto& s : eepary) s = 0;
    eepary[9] = 0x8000;
    eepary[10] = 0x5AA5;
    eepary[17] = 0x78;
    read_check = 0;
}

}  // namespace vx
