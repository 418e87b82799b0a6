// EEPROM link and transactions: the bit-level link to the pager's EEPROM
// through the parallel port, the EEPROM's word map, and the read and write.
#pragma once
#include <cstdint>

namespace vx {

// Image tables: each slot holds one 16-bit word in its low half.
extern std::uint32_t eeprom[22];
extern std::uint32_t eeprom1[38];
extern std::uint32_t pager[22];
extern std::uint32_t eepary[19];
extern std::uint32_t read_check;
extern std::uint32_t write_check;
extern const std::uint32_t PassWord;

int read_English();
int write_English();

void image_reset();
void words_reset();

}  // namespace vx
