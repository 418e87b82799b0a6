// The bench's faults between the ID writer and the pager, each on the
// program's own line sequences through the simulated bus.
#include <gtest/gtest.h>

#include <bit>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ports.h"
#include "eeprom/eeprom.h"
#include "sim/bench_config.h"
#include "sim/eeprom93c46.h"
#include "sim/faults.h"
#include "sim/sim_bus.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

using Kind = sim::ProtocolFault::Kind;

sim::Words pattern() {
    sim::Words w;
    for (std::size_t n = 0; n < w.size(); ++n) w[n] = static_cast<std::uint16_t>(0x3C00 + 0x0111 * n);
    return w;
}

// The adapter on 0x378 with a pager whose lines go through a fault.
struct Bench {
    explicit Bench(bool with_pager = true) : chip(clock, 3000, pattern(), nullptr), pager(with_pager ? &chip : nullptr) {}
    void wire(sim::MicrowireChip* lines) {
        bus = std::make_unique<sim::SimBus>(std::vector<sim::SimPort>{{0x378, sim::SimDevice::adapter}}, lines);
        ports = std::make_unique<platform::PortSpace>(*bus, clock);
        link = std::make_unique<ProgramLink>(*ports, clock);
        link->start_up();
    }
    platform::VirtualClock clock;
    sim::Eeprom93C46 chip;
    sim::MicrowireChip* pager;
    std::unique_ptr<sim::SimBus> bus;
    std::unique_ptr<platform::PortSpace> ports;
    std::unique_ptr<ProgramLink> link;
};

// --- DO at the adapter ---------------------------------------------------------

struct LevelCase {
    const char* name;
    bool with_pager;
    int stuck;
    double rate;
    std::uint16_t word_read;  // word 7 as the program reads it
    bool poll_ends;           // the ready poll of a write sees 1 at once
    int no_chip;              // the dummy bit read 1
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class DataOutLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DataOutLevel, AsTheStatusRegisterSeesIt) {
    const LevelCase& c = GetParam();
    Bench b(c.with_pager);
    sim::DataOutFaults faults(b.pager, c.stuck, c.rate, 1);
    b.wire(&faults);
    no_chip = 0;
    EXPECT_EQ(b.link->read_word(7), c.word_read);
    EXPECT_EQ(no_chip, c.no_chip);
    b.link->wenp();
    EXPECT_EQ(b.link->write_word(0, 0x0000), c.poll_ends);
    if (c.with_pager) {
        b.clock.advance_us(3000);
        EXPECT_EQ(b.chip.word(0), 0x0000) << "the chip itself took the word";
        EXPECT_TRUE(b.chip.faults().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataOutLevel,
    ::testing::Values(
        // No fault: the chip's word; the poll waits out the cycle.
        LevelCase{"None", true, -1, 0.0, 0x3C00 + 0x0111 * 7, true, 0},
        LevelCase{"NoPagerPullUp", false, -1, 0.0, 0xFFFF, true, 1},
        // A DO held low passes for a chip's dummy bit.
        LevelCase{"Stuck0", true, 0, 0.0, 0x0000, false, 0},
        LevelCase{"Stuck1", true, 1, 0.0, 0xFFFF, true, 1},
        LevelCase{"Stuck0NoPager", false, 0, 0.0, 0x0000, false, 0},
        // Every level inverted: the word's complement; busy reads as ready.
        LevelCase{"FlipAll", true, -1, 1.0, static_cast<std::uint16_t>(~(0x3C00 + 0x0111 * 7)), true, 1},
        LevelCase{"FlipAllNoPager", false, -1, 1.0, 0x0000, false, 0},
        LevelCase{"FlipAllStuck1", true, 1, 1.0, 0x0000, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// dummies: the words whose dummy bit was read 1, as if no chip answered.
std::vector<std::uint16_t> read_with_flips(double rate, std::uint32_t seed, unsigned long* flips = nullptr,
                                           unsigned long* dummies = nullptr) {
    Bench b;
    sim::DataOutFaults faults(&b.chip, -1, rate, seed);
    b.wire(&faults);
    std::vector<std::uint16_t> words;
    unsigned long no_chip_words = 0;
    for (int w = 0; w < 60; ++w) {
        no_chip = 0;
        words.push_back(b.link->read_word(w));
        no_chip_words += static_cast<unsigned long>(no_chip);
    }
    if (flips) *flips = faults.flips();
    if (dummies) *dummies = no_chip_words;
    return words;
}

TEST(DataOutFlip, SameSeedSameFlipsOtherSeedOthers) {
    unsigned long flips = 0, dummies = 0;
    const auto first = read_with_flips(0.05, 7, &flips, &dummies);
    EXPECT_EQ(read_with_flips(0.05, 7), first);
    EXPECT_NE(read_with_flips(0.05, 8), first);
    // 1020 status reads at 5 %: far from none and far from all.
    EXPECT_GT(flips, 10u);
    EXPECT_LT(flips, 200u);
    EXPECT_GT(dummies, 0u);
    int differing_bits = 0;
    const sim::Words want = pattern();
    for (int w = 0; w < 60; ++w) differing_bits += std::popcount(static_cast<unsigned>(first[w] ^ want[w]));
    EXPECT_EQ(static_cast<unsigned long>(differing_bits) + dummies, flips)
        << "each flip is one bit read wrong, or a dummy bit read as no chip";
}

TEST(DataOutFlip, RateZeroNeverFlips) {
    unsigned long flips = 1;
    const auto words = read_with_flips(0.0, 7, &flips);
    EXPECT_EQ(flips, 0u);
    const sim::Words want = pattern();
    EXPECT_EQ(words, std::vector<std::uint16_t>(want.begin(), want.begin() + 60));
}

// --- The pager's contact -------------------------------------------------------

TEST(ContactFaults, UnplugAfterTheNthWriteDoFloatsAndNothingReachesTheChip) {
    Bench b;
    sim::ContactFaults contact(b.chip, 3, -1);
    b.wire(&contact);
    b.link->wenp();
    for (int w = 0; w < 3; ++w) ASSERT_TRUE(b.link->write_word(w, 0x0F00 + w)) << w;
    EXPECT_TRUE(contact.unplugged());
    EXPECT_FALSE(b.chip.powered()) << "the pager's supply went with it";
    const std::uint64_t before = b.clock.now_us();
    EXPECT_TRUE(b.link->write_word(3, 0x0F03)) << "a floating DO reads as ready";
    EXPECT_LT(b.clock.now_us() - before, 53000u + 1000u) << "the poll ended at its first read";
    b.link->wdsp();
    EXPECT_EQ(b.link->read_word(0), 0xFFFF);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(b.chip.word(w), 0x0F00 + w);
    EXPECT_EQ(b.chip.word(3), pattern()[3]);
    EXPECT_EQ(b.chip.completed_writes(), 3u);
    EXPECT_TRUE(b.chip.faults().empty());
}

TEST(ContactFaults, GlitchAfterTheNthWriteLeavesTheChipWriteDisabledUntilEwen) {
    Bench b;
    sim::ContactFaults contact(b.chip, -1, 2);
    b.wire(&contact);
    b.link->wenp();
    for (int w = 0; w < 4; ++w) ASSERT_TRUE(b.link->write_word(w, 0x0A00 + w)) << w;
    EXPECT_TRUE(contact.glitched());
    EXPECT_TRUE(b.chip.powered()) << "the supply came back";
    EXPECT_FALSE(b.chip.write_enabled());
    EXPECT_EQ(b.link->read_word(0), 0x0A00);
    EXPECT_EQ(b.link->read_word(1), 0x0A01);
    EXPECT_EQ(b.link->read_word(2), pattern()[2]) << "ignored: written after the glitch";
    EXPECT_EQ(b.link->read_word(3), pattern()[3]);
    ASSERT_EQ(b.chip.faults().size(), 2u);
    for (const auto& f : b.chip.faults()) EXPECT_EQ(f.kind, Kind::write_disabled) << f.what;

    b.link->wenp();
    ASSERT_TRUE(b.link->write_word(2, 0x0A02));
    EXPECT_EQ(b.link->read_word(2), 0x0A02) << "the next EWEN lets writes in again";
    EXPECT_FALSE(contact.unplugged());
}

TEST(ContactFaults, NoneConfiguredPassesEverythingThrough) {
    Bench b;
    sim::ContactFaults contact(b.chip, 0, 0);
    b.wire(&contact);
    b.link->wenp();
    for (int w = 0; w < 5; ++w) ASSERT_TRUE(b.link->write_word(w, 0x5000 + w));
    b.link->wdsp();
    for (int w = 0; w < 5; ++w) EXPECT_EQ(b.link->read_word(w), 0x5000 + w);
    EXPECT_FALSE(contact.unplugged());
    EXPECT_FALSE(contact.glitched());
    EXPECT_TRUE(b.chip.faults().empty());
}

}  // namespace
}  // namespace vx::test
