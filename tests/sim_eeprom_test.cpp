// The simulated 93C46 on its own, driven line by line on the virtual clock.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ports.h"
#include "sim/eeprom93c46.h"
#include "sim/sim_bus.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

using sim::Eeprom93C46;
using Kind = sim::ProtocolFault::Kind;

std::string describe(const std::vector<sim::ProtocolFault>& faults) {
    std::string s;
    for (const auto& f : faults) s += std::string(sim::fault_kind_name(f.kind)) + ": " + f.what + "\n";
    return s;
}

sim::Words pattern() {
    sim::Words w;
    for (std::size_t n = 0; n < w.size(); ++n) w[n] = static_cast<std::uint16_t>(0x1000 * (n % 16) + 0x0101 * n);
    return w;
}

struct Bench {
    platform::VirtualClock clock;
    Eeprom93C46 chip{clock, 3000, pattern(), nullptr};
    Pins pins{chip, clock};
};

// --- Reading ---------------------------------------------------------------

class LeadingZeros : public ::testing::TestWithParam<int> {};

TEST_P(LeadingZeros, StartBitIsTheFirstRisingSkWithDiHigh) {
    Bench b;
    b.pins.cs(true);
    for (int i = 0; i < GetParam(); ++i) b.pins.bit(false);
    for (int i = 8; i >= 0; --i) b.pins.bit((0x180 + 45) >> i & 1);
    EXPECT_EQ(b.pins.word_in(), pattern()[45]);
    b.pins.end();
    EXPECT_TRUE(b.chip.faults().empty()) << describe(b.chip.faults());
}

INSTANTIATE_TEST_SUITE_P(Counts, LeadingZeros, ::testing::Values(0, 1, 2, 7));

TEST(Eeprom93C46Read, DummyZeroAfterTheLastAddressBitThenD15First) {
    Bench b;
    b.chip.set_word(3, 0xFFFF);
    b.pins.command(0x183 >> 1, 8);  // READ of word 3 but its last address bit
    EXPECT_EQ(b.chip.data_out(), -1) << "DO is undriven until the address is complete";
    b.pins.bit(1);
    EXPECT_EQ(b.chip.data_out(), 0) << "the dummy bit";
    b.pins.sk(false);
    EXPECT_EQ(b.chip.data_out(), 0) << "DO changes on rising SK only";
    EXPECT_EQ(b.pins.word_in(), 0xFFFF);
}

// Each bit comes on its rising edge, valid one output delay after it.
TEST(Eeprom93C46Read, EachBitOnItsRisingEdge) {
    Bench b;
    b.chip.set_word(9, 0xA5C3);
    b.pins.command(0x189);
    std::vector<int> seen;
    for (int i = 0; i < 16; ++i) {
        b.pins.sk(false);
        seen.push_back(b.chip.data_out());  // still the previous bit while SK is low
        b.pins.sk(true);
        b.clock.advance_us(Eeprom93C46::output_delay_us - 1);
        seen.push_back(b.chip.data_out());  // and until the output delay is over
        b.clock.advance_us(1);
        seen.push_back(b.chip.data_out());
    }
    std::vector<int> want;
    int previous = 0;  // the dummy bit
    for (int i = 15; i >= 0; --i) {
        const int bit = 0xA5C3 >> i & 1;
        want.push_back(previous);
        want.push_back(previous);
        want.push_back(bit);
        previous = bit;
    }
    EXPECT_EQ(seen, want);
}

// The dummy 0 too: straight after the last address bit's edge DO is not yet
// driven, and the ID writer's pull-up shows 1 there.
TEST(Eeprom93C46Read, TheDummyBitComesOneOutputDelayAfterTheLastAddressEdge) {
    Bench b;
    b.pins.command(0x183 >> 1, 8);
    b.pins.di(true);
    b.pins.sk(false);
    b.pins.wait();
    b.pins.sk(true);
    EXPECT_EQ(b.chip.data_out(), -1);
    b.clock.advance_us(Eeprom93C46::output_delay_us - 1);
    EXPECT_EQ(b.chip.data_out(), -1);
    b.clock.advance_us(1);
    EXPECT_EQ(b.chip.data_out(), 0);
}

TEST(Eeprom93C46Read, SequentialReadGoesOnAndWrapsFrom63To0) {
    Bench b;
    b.pins.command(0x180 + 62);
    EXPECT_EQ(b.pins.word_in(), pattern()[62]);
    EXPECT_EQ(b.pins.word_in(), pattern()[63]);
    EXPECT_EQ(b.pins.word_in(), pattern()[0]);
    EXPECT_EQ(b.pins.word_in(), pattern()[1]);
    b.pins.end();
    EXPECT_TRUE(b.chip.faults().empty()) << describe(b.chip.faults());
}

TEST(Eeprom93C46Read, ReadingMayStopInsideAWord) {
    Bench b;
    b.pins.command(0x185);
    b.pins.clock_in();
    b.pins.clock_in();
    b.pins.end();
    EXPECT_EQ(b.pins.read(6), pattern()[6]);
    EXPECT_TRUE(b.chip.faults().empty()) << describe(b.chip.faults());
}

TEST(Eeprom93C46Read, DoIsUndrivenWhileCsIsLowIdleOrUnpowered) {
    Bench b;
    EXPECT_EQ(b.chip.data_out(), -1) << "CS low";
    b.pins.cs(true);
    EXPECT_EQ(b.chip.data_out(), -1) << "CS high, no command";
    b.pins.cs(false);
    b.pins.command(0x180);
    b.pins.clock_in();
    ASSERT_NE(b.chip.data_out(), -1);
    b.pins.cs(false);
    EXPECT_EQ(b.chip.data_out(), -1) << "CS low after a read";
    b.pins.cs(true);
    EXPECT_EQ(b.chip.data_out(), -1) << "a new CS pulse starts afresh";
    b.pins.power(false);
    EXPECT_EQ(b.chip.data_out(), -1) << "unpowered";
}

TEST(Eeprom93C46Read, LinesIgnoredWithoutSupply) {
    Bench b;
    b.pins.power(false);
    b.pins.command(0x130);
    b.pins.end();
    b.pins.power(true);
    EXPECT_FALSE(b.chip.write_enabled());
    EXPECT_EQ(b.pins.read(0), pattern()[0]);
}

// --- Writing ---------------------------------------------------------------

TEST(Eeprom93C46Write, WriteEnabledOnlyBetweenEwenAndEwds) {
    Bench b;
    EXPECT_FALSE(b.chip.write_enabled()) << "at power-up";
    b.pins.ewen();
    EXPECT_TRUE(b.chip.write_enabled());
    b.pins.ewds();
    EXPECT_FALSE(b.chip.write_enabled());
    b.pins.ewen();
    b.pins.power(false);
    b.pins.power(true);
    EXPECT_FALSE(b.chip.write_enabled()) << "after the supply came back";
}

struct DisabledCase {
    const char* name;
    void (*prepare)(Pins&);
    friend void PrintTo(const DisabledCase& c, std::ostream* os) { *os << c.name; }
};

class WriteWhileDisabled : public ::testing::TestWithParam<DisabledCase> {};

TEST_P(WriteWhileDisabled, IsIgnoredAndRecorded) {
    Bench b;
    GetParam().prepare(b.pins);
    b.pins.write(17, 0x1234);
    b.pins.wait(1);
    b.pins.cs(true);
    EXPECT_EQ(b.chip.data_out(), -1) << "no cycle, no ready/busy display";
    b.pins.end();
    b.pins.wait(10);
    EXPECT_EQ(b.chip.word(17), pattern()[17]);
    EXPECT_EQ(b.chip.completed_writes(), 0u);
    ASSERT_EQ(b.chip.faults().size(), 1u) << describe(b.chip.faults());
    EXPECT_EQ(b.chip.faults()[0].kind, Kind::write_disabled);
    EXPECT_EQ(b.chip.faults()[0].what, "WRITE of word 17 ignored: writing is disabled");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WriteWhileDisabled,
    ::testing::Values(DisabledCase{"AtPowerUp", [](Pins&) {}},
                      DisabledCase{"AfterEwds", [](Pins& p) { p.ewen(), p.ewds(); }},
                      DisabledCase{"AfterSupplyDrop",
                                   [](Pins& p) { p.ewen(), p.power(false), p.power(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Eeprom93C46Write, CycleStartsWhenCsFallsBusyThenReady) {
    Bench b;
    b.pins.ewen();
    b.pins.command(0x140 + 17);
    b.pins.data(0xBEEF);
    b.pins.wait(5);
    EXPECT_FALSE(b.chip.busy()) << "nothing starts before CS falls";
    b.pins.cs(false);
    const std::uint64_t fell = b.clock.now_us();
    EXPECT_TRUE(b.chip.busy());
    b.pins.sk(false);
    EXPECT_EQ(b.chip.data_out(), -1) << "CS low: DO undriven during the cycle too";
    b.clock.advance_us(1000);
    b.pins.cs(true);
    EXPECT_EQ(b.chip.data_out(), -1) << "the status is not valid yet as CS rises: DO floats";
    b.clock.advance_us(Eeprom93C46::status_valid_us);
    EXPECT_EQ(b.chip.data_out(), 0) << "busy";
    EXPECT_EQ(b.chip.word(17), pattern()[17]) << "the old word until the cycle ends";
    b.clock.advance_us(fell + 3000 - 1 - b.clock.now_us());
    EXPECT_EQ(b.chip.data_out(), 0) << "busy 1 us before the cycle time";
    b.clock.advance_us(1);
    EXPECT_EQ(b.chip.data_out(), 1) << "ready";
    EXPECT_EQ(b.chip.word(17), 0xBEEF);
    EXPECT_EQ(b.chip.completed_writes(), 1u);
    b.pins.end();
    b.pins.cs(true);
    b.clock.advance_us(Eeprom93C46::status_valid_us);
    EXPECT_EQ(b.chip.data_out(), 1) << "ready is shown again with CS high until a start bit";
    b.pins.bit(1);
    EXPECT_EQ(b.chip.data_out(), -1) << "a start bit clears the display";
    for (int i = 7; i >= 0; --i) b.pins.bit((0x180 + 17) >> i & 1);
    EXPECT_EQ(b.pins.word_in(), 0xBEEF);
    b.pins.end();
    EXPECT_TRUE(b.chip.faults().empty()) << describe(b.chip.faults());
}

TEST(Eeprom93C46Write, SupplyLostDuringTheCycleKeepsTheOldWord) {
    Bench b;
    b.pins.ewen();
    b.pins.write(5, 0x0000);
    b.clock.advance_us(2000);
    b.pins.power(false);
    b.clock.advance_us(5000);
    b.pins.power(true);
    EXPECT_FALSE(b.chip.busy());
    EXPECT_FALSE(b.chip.write_enabled());
    EXPECT_EQ(b.chip.word(5), pattern()[5]);
    EXPECT_EQ(b.chip.completed_writes(), 0u);
}

struct ProgramCase {
    const char* name;
    void (*send)(Pins&);
    std::vector<std::pair<int, std::uint16_t>> changed;  // word, new value; others keep the pattern
    bool all_to = false;
    std::uint16_t all_value = 0;
    friend void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }
};

class Programming : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programming, StoresAfterItsCycle) {
    const ProgramCase& c = GetParam();
    Bench b;
    b.pins.ewen();
    c.send(b.pins);
    b.pins.sk(false);
    b.pins.cs(true);
    b.clock.advance_us(Eeprom93C46::status_valid_us);
    EXPECT_EQ(b.chip.data_out(), 0) << "busy";
    b.clock.advance_us(3000);
    EXPECT_EQ(b.chip.data_out(), 1) << "ready";
    b.pins.end();
    sim::Words want = pattern();
    if (c.all_to) want.fill(c.all_value);
    for (const auto& [n, v] : c.changed) want[static_cast<std::size_t>(n)] = v;
    EXPECT_EQ(b.chip.words(), want);
    EXPECT_EQ(b.chip.completed_writes(), 1u);
    EXPECT_TRUE(b.chip.faults().empty()) << describe(b.chip.faults());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Programming,
    ::testing::Values(
        ProgramCase{"Write0", [](Pins& p) { p.write(0, 0x0042); }, {{0, 0x0042}}},
        ProgramCase{"Write63", [](Pins& p) { p.write(63, 0x8001); }, {{63, 0x8001}}},
        ProgramCase{"Erase", [](Pins& p) { p.command(0x1C0 + 12), p.cs(false); }, {{12, 0xFFFF}}},
        // ERAL and WRAL: 00 10xxxx and 00 01xxxx; the low address bits do not matter.
        ProgramCase{"Eral", [](Pins& p) { p.command(0x120 + 0x0B), p.cs(false); }, {}, true, 0xFFFF},
        ProgramCase{"Wral", [](Pins& p) { p.command(0x110 + 0x05), p.data(0x5AA5), p.cs(false); }, {}, true,
                    0x5AA5}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Protocol faults ---------------------------------------------------------

struct FaultCase {
    const char* name;
    void (*send)(Pins&);
    Kind kind;
    const char* what;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, AreRecordedOnceAndTheWordsStay) {
    const FaultCase& c = GetParam();
    Bench b;
    c.send(b.pins);
    b.pins.end();
    b.clock.advance_us(20000);
    ASSERT_EQ(b.chip.faults().size(), 1u) << describe(b.chip.faults());
    EXPECT_EQ(b.chip.faults()[0].kind, c.kind);
    EXPECT_EQ(b.chip.faults()[0].what, c.what);
    EXPECT_EQ(b.chip.words()[33], pattern()[33]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(
        // Start bit, WRITE, two address bits.
        FaultCase{"CommandCutShort", [](Pins& p) { p.command(0b10110, 5); }, Kind::cut_short,
                  "CS fell after 5 of the 9 command bits"},
        FaultCase{"CutAfterTheStartBit", [](Pins& p) { p.command(1, 1); }, Kind::cut_short,
                  "CS fell after 1 of the 9 command bits"},
        FaultCase{"ClockAfterEwen", [](Pins& p) { p.command(0x130), p.bit(0), p.bit(1); }, Kind::extra_clock,
                  "SK rose after the last bit of EWEN/EWDS"},
        FaultCase{"StartBitWhileBusy",
                  [](Pins& p) {
                      p.ewen(), p.write(34, 0);
                      // 2 ms into the cycle; the READ's later ones belong to the ignored command.
                      p.command(0x180 + 33);
                  },
                  Kind::busy, "start bit during a write cycle: the command is ignored"},
        FaultCase{"EraseWhileDisabled", [](Pins& p) { p.command(0x1C0 + 33); }, Kind::write_disabled,
                  "ERASE of word 33 ignored: writing is disabled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Eeprom93C46Faults, WriteCutShortInItsData) {
    Bench b;
    b.pins.ewen();
    b.pins.command(0x140 + 33);
    for (int i = 0; i < 10; ++i) b.pins.bit(0);
    b.pins.end();
    b.clock.advance_us(20000);
    ASSERT_EQ(b.chip.faults().size(), 1u) << describe(b.chip.faults());
    EXPECT_EQ(b.chip.faults()[0].kind, Kind::cut_short);
    EXPECT_EQ(b.chip.faults()[0].what, "WRITE of word 33 cut short: CS fell after 10 of its 16 data bits");
    EXPECT_EQ(b.chip.word(33), pattern()[33]);
    EXPECT_EQ(b.chip.completed_writes(), 0u);
}

TEST(Eeprom93C46Faults, LinesMovingTogether) {
    platform::VirtualClock clock;
    Eeprom93C46 chip(clock);
    chip.set_lines(true, false, false, false);
    chip.set_lines(true, true, true, true);  // CS with SK
    chip.set_lines(true, true, false, true);
    chip.set_lines(true, true, true, false);  // DI with the rising SK
    ASSERT_EQ(chip.faults().size(), 2u) << describe(chip.faults());
    EXPECT_EQ(chip.faults()[0].what, "CS and SK changed together");
    EXPECT_EQ(chip.faults()[1].what, "DI changed together with the rising SK edge");
    EXPECT_EQ(chip.faults()[1].t_us, 0u);
}

// --- A failed store ----------------------------------------------------------

class RefusingStore : public sim::WordStore {
public:
    bool store(const sim::Words& words) override {
        ++calls;
        if (refuse) return false;
        stored = words;
        return true;
    }
    bool refuse = true;
    int calls = 0;
    sim::Words stored{};
};

TEST(Eeprom93C46Store, FailedStoreKeepsBusyUntilCsFallsThenTheOldWord) {
    platform::VirtualClock clock;
    RefusingStore store;
    Eeprom93C46 chip(clock, 3000, pattern(), &store);
    Pins pins(chip, clock);
    pins.ewen();
    pins.write(8, 0x0008);
    pins.wait(1);
    pins.cs(true);
    clock.advance_us(50000);
    EXPECT_EQ(chip.data_out(), 0) << "busy long after the cycle time";
    EXPECT_EQ(store.calls, 1) << "one attempt per cycle";
    EXPECT_EQ(chip.word(8), pattern()[8]);
    pins.cs(false);
    EXPECT_FALSE(chip.busy());
    pins.cs(true);
    clock.advance_us(Eeprom93C46::status_valid_us);
    EXPECT_EQ(chip.data_out(), 1) << "the cycle is over";
    pins.end();
    EXPECT_EQ(chip.word(8), pattern()[8]);
    EXPECT_EQ(chip.completed_writes(), 0u);
    EXPECT_EQ(chip.failed_writes(), 1u);

    store.refuse = false;
    pins.write(8, 0x0008);
    clock.advance_us(3000);
    EXPECT_EQ(chip.word(8), 0x0008);
    EXPECT_EQ(store.stored[8], 0x0008);
    EXPECT_EQ(store.stored[9], pattern()[9]);
    EXPECT_TRUE(chip.faults().empty()) << describe(chip.faults());
}

// --- The program's own exchanges ---------------------------------------------

struct LinkBench {
    platform::VirtualClock clock;
    Eeprom93C46 chip{clock, 3000, pattern(), nullptr};
    sim::SimBus bus{{{0x378, sim::SimDevice::adapter}}, &chip};
    platform::PortSpace ports{bus, clock};
    ProgramLink link{ports, clock};
};

TEST(Eeprom93C46Program, WriteAllThenReadBackRecordsNoFaults) {
    LinkBench b;
    b.link.start_up();
    EXPECT_EQ(b.link.data(), 0x72);
    b.link.wenp();
    for (int w = 0; w < 60; ++w) ASSERT_TRUE(b.link.write_word(w, static_cast<std::uint16_t>(0xC000 + w))) << w;
    b.link.wdsp();
    EXPECT_FALSE(b.chip.write_enabled());
    for (int w = 0; w < 60; ++w) EXPECT_EQ(b.link.read_word(w), 0xC000 + w) << w;
    EXPECT_EQ(b.link.read_word(61), pattern()[61]);
    b.link.shut_down();
    EXPECT_EQ(b.chip.completed_writes(), 60u);
    EXPECT_FALSE(b.chip.powered());
    EXPECT_TRUE(b.chip.faults().empty()) << describe(b.chip.faults());
}

TEST(Eeprom93C46Program, PollWaitsOutTheCycleTime) {
    // 10000 reads of 1 us each span 10 ms: a 9 ms cycle is waited out.
    platform::VirtualClock clock;
    Eeprom93C46 chip(clock, 9000);
    sim::SimBus bus({{0x378, sim::SimDevice::adapter}}, &chip);
    platform::PortSpace ports(bus, clock);
    ProgramLink link(ports, clock);
    link.start_up();
    link.wenp();
    const std::uint64_t before = clock.now_us();
    EXPECT_TRUE(link.write_word(0, 0x1111));
    // 1 + 18 + 32 ms of bits and waits, 1 ms, the poll, 1 ms; port accesses on top.
    EXPECT_GE(clock.now_us() - before, 53000u + 9000u - 1000u);
    EXPECT_EQ(chip.word(0), 0x1111);
    EXPECT_TRUE(chip.faults().empty()) << describe(chip.faults());
}

}  // namespace
}  // namespace vx::test
