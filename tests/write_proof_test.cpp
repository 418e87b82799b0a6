// Benches on which a write once said "Write OK!" although the pager did not
// hold what was sent: a slow chip behind a noisy data-out line, no pager at
// all, a pager pulled out during the write. Each is a "Write Error!" now.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "app/program_settings.h"
#include "sim/bench_config.h"
#include "tests/harness.h"
#include "tests/pager_fixture.h"
#include "tests/wire.h"

namespace vx::test {
namespace {

// The verify mode that a write has when VXPROG_VERIFY is not set.
bool program_default_full() {
    app::ProgramSettings s;
    app::read_program_settings([](const char*) -> const char* { return nullptr; }, s);
    return s.system.verify_full;
}
const bool default_mode = program_default_full();

struct Bench {
    const char* name;
    bool pager;
    unsigned twp_us;
    const char* faults;
    std::uint32_t address_a;
    bool full;
    verdict expected;  // none: whichever failure the flips come to first
    friend void PrintTo(const Bench& b, std::ostream* os) { *os << b.name << (b.full ? ", full" : ", checksum"); }
};

// 35973 in address A makes the image's checksum 0xFFFF: what an undriven DO
// reads back as word 17.
const Bench benches[] = {
    // Two false "ready"s in a row end a poll early (word 0's, its 11th and
    // 12th busy reads after the lock check's 102 levels); the next word
    // reaches a busy chip.
    {"6 ms cycles, two busy reads misread", true, 6000, "misread=113/114", 12345, default_mode, verdict::none},
    {"8 ms cycles, flips at 1e-3", true, 8000, "flip=0.001", 12345, default_mode, verdict::none},
    // The dummy bit: nothing answers the lock check's reads, nothing is written.
    {"no pager", false, 3000, "", 35973, true, verdict::write_no_chip},
    {"no pager", false, 3000, "", 35973, false, verdict::write_no_chip},
    // Pulled out after its first or twentieth word: every poll then ends at
    // once, and the read-back finds no chip.
    {"unplugged after one word", true, 3000, "unplug=1", 35973, true, verdict::write_no_chip},
    {"unplugged after one word", true, 3000, "unplug=1", 35973, false, verdict::write_no_chip},
    {"unplugged after twenty words", true, 3000, "unplug=20", 35973, true, verdict::write_no_chip},
    {"unplugged after twenty words", true, 3000, "unplug=20", 35973, false, verdict::write_no_chip},
};

class WriteProof : public ::testing::TestWithParam<Bench> {};

TEST_P(WriteProof, AWriteThatDidNotHappenIsAnError) {
    const Bench& b = GetParam();
    HarnessOptions o;
    if (b.pager) {
        o = with_pager(b.twp_us);
        ASSERT_FALSE(sim::parse_faults(b.faults, o.sim->faults));
    }
    o.system.verify_full = b.full;
    Harness h(o);
    h.start();
    code.addressA = b.address_a;
    const auto beeps = h.beeps();
    h.extended(key::f1);
    EXPECT_EQ(h.text(20), std::string("    Write Error! Press any key to continus") + std::string(38, ' '));
    EXPECT_EQ(h.attr(5, 20), 9);
    EXPECT_EQ(h.beeps(), beeps + 1);
    if (b.expected == verdict::none)
        EXPECT_NE(outcome, verdict::write_ok);
    else
        EXPECT_EQ(outcome, b.expected);
    // The error is true: the pager, where there is one, does not hold the
    // image that was sent.
    if (h.pager()) {
        int differ = 0;
        for (int w = 0; w < 60; ++w) differ += chip(h).word(w) != (image_word(w) & 0xFFFF);
        EXPECT_GT(differ, 0);
    }
    h.press(key::enter);
    EXPECT_EQ(h.text(20), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(Repros, WriteProof, ::testing::ValuesIn(benches));

TEST(WriteProof, FullVerifyIsTheDefault) { EXPECT_TRUE(default_mode); }

// Nothing is written where the lock check found no chip: not even EWEN.
TEST(WriteProof, NoChipAtTheLockCheckSendsNoWrite) {
    Harness h;
    h.start();
    h.clear_log();
    h.extended(key::f1);
    EXPECT_EQ(read_wire(h.log()).cs_rises.size(), 6u) << "the lock words read twice, and nothing after them";
    EXPECT_EQ(outcome, verdict::write_no_chip);
    EXPECT_EQ(h.text(20).substr(0, 20), "    Write Error! Pre");
}

// A read that finds no chip leaves the settings as they were.
TEST(WriteProof, AReadAfterThePagerWasPulledOut) {
    HarnessOptions o = with_pager();
    ASSERT_FALSE(sim::parse_faults("unplug=20", o.sim->faults));
    Harness h(o);
    h.start();
    h.extended(key::f1);
    EXPECT_EQ(outcome, verdict::write_no_chip);
    h.press(key::enter);
    code.addressA = 99;
    const auto beeps = h.beeps();
    h.extended(key::f4);
    EXPECT_EQ(outcome, verdict::read_no_chip);
    EXPECT_EQ(h.text(20), std::string("   Read Error! Press any Key to Continus") + std::string(40, ' '));
    EXPECT_EQ(h.beeps(), beeps + 1);
    EXPECT_EQ(code.addressA, 99u);
}

}  // namespace
}  // namespace vx::test
