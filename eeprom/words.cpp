#include "eeprom/eeprom.h"

namespace vx {

std::uint32_t write_check = 0;

void words_reset() { write_check = 0; }

}  // namespace vx
