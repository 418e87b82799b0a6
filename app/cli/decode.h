// The fields of an EEPROM image by the pager's word map.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "app/cli/image_io.h"

namespace vx::cli {

struct Fields {
    std::uint32_t address[4];
    unsigned baud_bits;        // word 16 bits 4 and 5
    int antenna;               // word 8 bit 12
    bool negative;             // word 16 bit 15
    int language;              // word 16 bits 12 to 14
    int digits[8];             // frequency: 0 to 2 before the point, 4 to 7 after; 3 unused
    std::uint32_t n_counter, r_counter;
    std::uint32_t n_expected, r_expected;  // what the frequency gives
    std::uint8_t message[4][16];
    std::uint16_t marker;      // word 19
    std::uint16_t signature;   // word 57
    bool signature_ours;
    std::uint16_t checksum;    // word 17
    std::uint16_t sum;         // of words 0 to 16
};

Fields decode(const Image& image);
const char* baud_text(unsigned bits);      // "1200", ..., "none (bits 00)"
const char* language_text(int language);   // "English", ...
// The frequency as the screen prints it from its digits: "931.1625".
std::string frequency_text(const Fields& f);
// A word as the listings write it: "0x1A2B".
std::string hex4(unsigned word);
// A greeting line in UTF-8, each byte as the screen's glyph.
std::string glyphs(const std::uint8_t (&line)[16]);

}  // namespace vx::cli
