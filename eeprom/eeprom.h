// EEPROM link and transactions: the bit-level link to the pager's EEPROM
// through the parallel port, the EEPROM's word map, and the read and write.
#pragma once
#include <array>
#include <cstdint>

namespace vx {

// Image tables: each slot holds one 16-bit word in its low half.
extern std::uint32_t eeprom[22];    // words 0 to 21
extern std::uint32_t eeprom1[38];   // words 22 to 59
extern std::uint32_t pager[22];     // the lock words 19 to 21
using staging_slots = std::array<std::uint32_t, 19>;
extern staging_slots eepary;        // addresses, and words 8 to 17 in slots 9 to 18
extern std::uint32_t verify_image[60];  // the words read back by a full verify
extern std::uint32_t read_check;
extern std::uint32_t write_check;
extern std::int16_t write_timeout;  // a ready poll of the last write ran out
extern const std::uint32_t PassWord;
extern std::uint16_t i, j;

constexpr std::uint32_t image_marker = 0xAAAA;
constexpr std::uint32_t lock_marker = 0x5AA5;

// Line signalling and bit primitives.
void send1();
void send0();
void wenp();
void wdsp();
void line_high(std::uint8_t mask);
void line_low(std::uint8_t mask);
void command_frame(std::uint16_t command);
void word_read(std::uint16_t word, std::uint32_t& slot);
bool word_write(std::uint16_t word, std::uint32_t slot);

// Word operations; each returns 2.
int eeprd();
int eepwr();
int check_pager();
int checkwrite();
int eepverify();

// Image layout.
std::uint32_t& image_word(int word);
std::uint16_t swap_bytes(std::uint32_t word);
std::uint32_t address_high(std::uint32_t address);
std::uint32_t address_low(std::uint32_t address);
std::uint32_t address_of(std::uint32_t high, std::uint32_t low);
std::uint32_t image_checksum();
void pack_image();
void unpack_image();

int read_English();
int write_English();

void image_reset();
void words_reset();

}  // namespace vx
