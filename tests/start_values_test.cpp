// The state a fresh process starts in is the state reset_state() gives: the
// compiled-in initial values and the start values of a reset are one.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"
#include "lock/lock.h"

namespace vx {
namespace {

struct Global {
    const char* name;
    void* at;
    std::size_t size;
};

#define VX_GLOBAL(g) Global{#g, &(g), sizeof(g)}

// Every global of the system that a run can change. The record is listed by
// member: its padding is no start value.
const Global globals[] = {
    VX_GLOBAL(code.addressA), VX_GLOBAL(code.addressB), VX_GLOBAL(code.addressC), VX_GLOBAL(code.addressD),
    VX_GLOBAL(code.baud_rate), VX_GLOBAL(code.nop1), VX_GLOBAL(code.alert), VX_GLOBAL(code.nop2),
    VX_GLOBAL(code.delay_range), VX_GLOBAL(code.beep_tone), VX_GLOBAL(code.polarity), VX_GLOBAL(code.nop3),
    VX_GLOBAL(code.stamp), VX_GLOBAL(code.nop4), VX_GLOBAL(code.language), VX_GLOBAL(code.nop5),
    VX_GLOBAL(code.urgent), VX_GLOBAL(code.nop6), VX_GLOBAL(code.message),
    VX_GLOBAL(value), VX_GLOBAL(keysort), VX_GLOBAL(valuex), VX_GLOBAL(Frequncy), VX_GLOBAL(N_Counter),
    VX_GLOBAL(R_Counter),
    VX_GLOBAL(lptdata), VX_GLOBAL(lptstat), VX_GLOBAL(port), VX_GLOBAL(port1), VX_GLOBAL(port2),
    VX_GLOBAL(list), VX_GLOBAL(col), VX_GLOBAL(row),
    VX_GLOBAL(eeprom), VX_GLOBAL(eeprom1), VX_GLOBAL(pager), VX_GLOBAL(eepary), VX_GLOBAL(read_check),
    VX_GLOBAL(write_check), VX_GLOBAL(write_timeout), VX_GLOBAL(verify_image), VX_GLOBAL(i), VX_GLOBAL(j), VX_GLOBAL(no_chip),
    VX_GLOBAL(lock_again), VX_GLOBAL(timeout_word), VX_GLOBAL(outcome), VX_GLOBAL(differing_words), VX_GLOBAL(outcome_waiting),
    VX_GLOBAL(password), VX_GLOBAL(passok), VX_GLOBAL(code_given), VX_GLOBAL(entry_refusal),
};

#undef VX_GLOBAL

std::vector<std::vector<unsigned char>> bytes_now() {
    std::vector<std::vector<unsigned char>> all;
    for (const Global& g : globals) {
        const auto* b = static_cast<const unsigned char*>(g.at);
        all.emplace_back(b, b + g.size);
    }
    return all;
}

// Taken while the program's static objects are being built, before main and
// before any test: the globals hold what was compiled in (they are constinit,
// so they are set before any initialiser of this kind runs).
const std::vector<std::vector<unsigned char>> fresh = bytes_now();

TEST(StartValues, AFreshProcessStartsInTheStateOfAReset) {
    // Every byte changed first, so a global that the reset forgets shows up
    // as well as one whose two start values differ.
    for (const Global& g : globals) std::memset(g.at, 0xA5, g.size);
    reset_state();
    const auto after_reset = bytes_now();
    for (std::size_t n = 0; n < std::size(globals); ++n)
        EXPECT_EQ(fresh[n], after_reset[n]) << globals[n].name << ": compiled-in start differs from reset_state()";
}

// The fresh state holds the settings' start values, not merely two equal copies.
TEST(StartValues, TheFreshStateIsTheSettingsStart) {
    const auto word = [](std::size_t n, std::size_t k) {
        std::uint32_t v;
        std::memcpy(&v, fresh[n].data() + 4 * k, 4);
        return v;
    };
    const auto index_of = [](const std::string& name) {
        for (std::size_t n = 0; n < std::size(globals); ++n)
            if (name == globals[n].name) return n;
        ADD_FAILURE() << name;
        return std::size_t{0};
    };
    EXPECT_EQ(word(index_of("eepary"), 9), 0x8000u);
    EXPECT_EQ(word(index_of("eepary"), 10), 0x5AA5u);
    EXPECT_EQ(word(index_of("eepary"), 17), 0x78u);
    std::int16_t cells[18];
    std::memcpy(cells, fresh[index_of("valuex")].data(), sizeof cells);
    const std::int16_t row0[9] = {9, 3, 1, 46, 1, 6, 2, 5, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(cells[k], row0[k]) << k;
    float f;
    std::memcpy(&f, fresh[index_of("Frequncy")].data(), sizeof f);
    EXPECT_EQ(f, 931162.5f);
    std::int16_t l;
    std::memcpy(&l, fresh[index_of("list")].data(), sizeof l);
    EXPECT_EQ(l, 1);
}

}  // namespace
}  // namespace vx
