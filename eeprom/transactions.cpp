#include "eeprom/eeprom.h"

namespace vx {

int read_English() { return 2; }
int write_English() { return 2; }

}  // namespace vx
