// The EEPROM image: the word map of the pager's EEPROM and the rules that pack
// the settings into sixty words and unpack them again.
#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"

namespace vx {
namespace {

// Antenna set 0 in word 8; 1200 baud, English and positive polarity in word 16.
constexpr staging_slots eepary_start{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8000, 0x5AA5, 0, 0, 0, 0, 0, 0, 0x78, 0};
constexpr std::uint32_t read_check_start = 0;

std::uint32_t* const addresses[4] = {&code.addressA, &code.addressB, &code.addressC, &code.addressD};

void pack_addresses() {
    for (int a = 0; a < 4; ++a) {
        image_word(2 * a) = address_high(*addresses[a]);
        image_word(2 * a + 1) = address_low(*addresses[a]);
    }
}

void unpack_addresses() {
    for (int a = 0; a < 4; ++a) *addresses[a] = address_of(image_word(2 * a), image_word(2 * a + 1));
}

// Words 8 to 16 stand in eepary slots 9 to 17.
void pack_spf_words() {
    for (int w = 8; w <= 16; ++w) image_word(w) = eepary[w + 1] & 0xFFFF;
}

// BCD, most significant digit in the highest nibble used; element 3 (the
// decimal point) and element 8 are never stored.
void pack_frequency() {
    const std::int32_t d0 = valuex[0][0], d1 = valuex[0][1], d2 = valuex[0][2];
    const std::int32_t d4 = valuex[0][4], d5 = valuex[0][5], d6 = valuex[0][6], d7 = valuex[0][7];
    image_word(12) = static_cast<std::uint32_t>(((d0 * 16 + d1) * 16) | d2) & 0xFFFF;
    image_word(13) = static_cast<std::uint32_t>(((((d4 * 16 + d5) * 16) | d6) * 16) | d7) & 0xFFFF;
}

void unpack_frequency() {
    const std::uint32_t w12 = image_word(12), w13 = image_word(13);
    valuex[0][0] = static_cast<std::int16_t>((w12 >> 8) & 0xF);
    valuex[0][1] = static_cast<std::int16_t>((w12 >> 4) & 0xF);
    valuex[0][2] = static_cast<std::int16_t>(w12 & 0xF);
    valuex[0][4] = static_cast<std::int16_t>((w13 >> 12) & 0xF);
    valuex[0][5] = static_cast<std::int16_t>((w13 >> 8) & 0xF);
    valuex[0][6] = static_cast<std::int16_t>((w13 >> 4) & 0xF);
    valuex[0][7] = static_cast<std::int16_t>(w13 & 0xF);
}

// Two characters a word: character 2k in the low byte, 2k + 1 in the high.
void pack_message() {
    for (int line = 0; line < 4; ++line)
        for (int k = 0; k < 8; ++k)
            image_word(22 + 8 * line + k) =
                (code.message[line][2 * k] & 0xFF) | ((code.message[line][2 * k + 1] & 0xFF) << 8);
}

void unpack_message() {
    for (int line = 0; line < 4; ++line)
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t w = image_word(22 + 8 * line + k);
            code.message[line][2 * k] = w & 0xFF;
            code.message[line][2 * k + 1] = (w >> 8) & 0xFF;
        }
}

// Until a frequency entry sets them, the counters are those of the start
// frequency.
void start_frequency_counters() {
    if (Frequncy == frequency_start) counters_of_frequency();
}

void pack_counters() {
    image_word(54) = (N_Counter >> 8) & 0x0F00;
    image_word(55) = swap_bytes(N_Counter);
    image_word(56) = swap_bytes(R_Counter);
}

void unpack_counters() {
    N_Counter = ((image_word(54) & 0x0F00) << 8) | swap_bytes(image_word(55));
    R_Counter = swap_bytes(image_word(56));
}

// The option states follow the bits read, so that the next step of an option
// goes on from the value shown. No baud bits leave the baud state as it was.
void unpack_option_states() {
    const std::uint32_t w8 = image_word(8), w16 = image_word(16);
    code.language = static_cast<std::uint8_t>((w16 >> 12) & 7);
    if (w16 & 0x30) code.baud_rate = static_cast<std::uint8_t>(w16 & 0x30);
    code.beep_tone = static_cast<std::uint8_t>((code.beep_tone & ~1u) | ((w8 >> 12) & 1));
    code.polarity = (w16 & 0x8000) ? 0x80 : 0;
}

}  // namespace

constinit std::uint32_t eeprom[22] = {};
constinit std::uint32_t eeprom1[38] = {};
constinit std::uint32_t pager[22] = {};
constinit staging_slots eepary = eepary_start;
constinit std::uint32_t read_check = read_check_start;
// Marks the images that this program wrote; not a secret.
const std::uint32_t PassWord = 0x4835;

void image_reset() {
    for (auto& s : eeprom) s = 0;
    for (auto& s : eeprom1) s = 0;
    for (auto& s : pager) s = 0;
    eepary = eepary_start;
    read_check = read_check_start;
}

std::uint32_t& image_word(int word) { return word < 22 ? eeprom[word] : eeprom1[word - 22]; }

std::uint16_t swap_bytes(std::uint32_t word) {
    return static_cast<std::uint16_t>(((word & 0xFF) << 8) | ((word >> 8) & 0xFF));
}

// Bit 15 of the high part marks an address of 8 or more.
std::uint32_t address_high(std::uint32_t address) {
    return (address >> 8) | (address >= lowest_address ? 0x8000u : 0u);
}
std::uint32_t address_low(std::uint32_t address) { return (address & 0xFF) << 8; }
std::uint32_t address_of(std::uint32_t high, std::uint32_t low) {
    return (high & 0x7FFF) * 256 + ((low & 0xFFFF) >> 8);
}

std::uint32_t image_checksum() {
    std::uint32_t sum = 0;
    for (int w = 0; w <= 16; ++w) sum += image_word(w) & 0xFFFF;
    return sum & 0xFFFF;
}

// Words 18, 58 and 59 are not built: they go out as the last read left them.
void pack_image() {
    for (int a = 0; a < 4; ++a) eepary[a + 1] = *addresses[a];
    pack_spf_words();
    pack_addresses();
    pack_frequency();
    image_word(17) = image_checksum();
    image_word(19) = image_marker;
    image_word(20) = 0;
    image_word(21) = 0;
    pack_message();
    start_frequency_counters();
    pack_counters();
    image_word(57) = swap_bytes(PassWord);
}

void unpack_image() {
    unpack_addresses();
    for (int w = 8; w <= 17; ++w) eepary[w + 1] = image_word(w);
    unpack_option_states();
    unpack_message();
    unpack_frequency();
    frequency_of_digits();
    unpack_counters();
}

}  // namespace vx
