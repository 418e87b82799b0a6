#include "app/cli/decode.h"

#include <cstdio>

#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"
#include "platform/terminal/cp437.h"

namespace vx::cli {
namespace {

// The counters that the frequency of the digits gives, by the entry's own
// single-precision conversion.
void expected_counters(const Fields& f, std::uint32_t& n, std::uint32_t& r) {
    for (int k = 0; k < 8; ++k) valuex[0][k] = static_cast<std::int16_t>(f.digits[k]);
    valuex[0][3] = '.';
    frequency_of_digits();
    counters_of_frequency();
    // The pager stores the 20 bits 0 to 19 of N (words 54 and 55).
    n = N_Counter & 0xFFFFF;
    r = R_Counter;
}

}  // namespace

Fields decode(const Image& w) {
    Fields f{};
    for (int a = 0; a < 4; ++a) f.address[a] = address_of(w[2 * a], w[2 * a + 1]);
    f.baud_bits = (w[16] >> 4) & 3;
    f.antenna = (w[8] >> 12) & 1;
    f.negative = (w[16] & 0x8000) != 0;
    f.language = (w[16] >> 12) & 7;
    f.digits[0] = (w[12] >> 8) & 0xF;
    f.digits[1] = (w[12] >> 4) & 0xF;
    f.digits[2] = w[12] & 0xF;
    f.digits[4] = (w[13] >> 12) & 0xF;
    f.digits[5] = (w[13] >> 8) & 0xF;
    f.digits[6] = (w[13] >> 4) & 0xF;
    f.digits[7] = w[13] & 0xF;
    f.n_counter = ((w[54] & 0x0F00u) << 8) | swap_bytes(w[55]);
    f.r_counter = swap_bytes(w[56]);
    expected_counters(f, f.n_expected, f.r_expected);
    for (int line = 0; line < 4; ++line)
        for (int k = 0; k < 8; ++k) {
            const std::uint16_t word = w[22 + 8 * line + k];
            f.message[line][2 * k] = static_cast<std::uint8_t>(word & 0xFF);
            f.message[line][2 * k + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    f.marker = w[19];
    f.signature = w[57];
    f.signature_ours = w[57] == swap_bytes(PassWord);
    f.checksum = w[17];
    unsigned sum = 0;
    for (int k = 0; k <= 16; ++k) sum += w[k];
    f.sum = static_cast<std::uint16_t>(sum & 0xFFFF);
    return f;
}

const char* baud_text(unsigned bits) {
    switch (bits & 3) {
    case 1: return "2400";
    case 2: return "512";
    case 3: return "1200";
    default: return "none (bits 00)";
    }
}

const char* language_text(int language) {
    static const char* const names[8] = {"English", "France", "German", "Spanish",
                                         "Swedish", "Italian", "Russian", "Latin"};
    return names[language & 7];
}

std::string frequency_text(const Fields& f) {
    char text[64];
    std::snprintf(text, sizeof text, "%d%d%d.%d%d%d%d", f.digits[0], f.digits[1], f.digits[2], f.digits[4],
                  f.digits[5], f.digits[6], f.digits[7]);
    return text;
}

std::string hex4(unsigned word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", word & 0xFFFF);
    return text;
}

std::string glyphs(const std::uint8_t (&line)[16]) {
    std::string text;
    for (std::uint8_t c : line) text += platform::term::utf8(platform::term::cp437_glyph(c));
    return text;
}

}  // namespace vx::cli
