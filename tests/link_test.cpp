// The line signalling and the word operations, read back from the port log on
// the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "tests/harness.h"
#include "tests/pager_fixture.h"
#include "tests/wire.h"

namespace vx::test {
namespace {

// A port with the ID writer's loop whose DO is held at one level.
class HeldDo final : public platform::PortBackend {
public:
    // ready_after: the reads since CS rose that show busy first; blip: the
    // one of them (from 0) that a flip shows ready.
    explicit HeldDo(bool level, int ready_after = -1, int blip = -1)
        : level_(level), ready_after_(ready_after), blip_(blip) {}
    std::uint8_t in(std::uint16_t p) override {
        if (p == 0x378) return data_;
        if (p != 0x379) return 0xFF;
        std::uint8_t s = 0xFF;
        if (!(data_ & 0x02)) s &= 0xEF;
        ++status_reads;
        bool d = level_;
        if (ready_after_ > 0) d = status_reads_since_cs >= ready_after_ || status_reads_since_cs == blip_;
        ++status_reads_since_cs;
        if (!d) s &= 0xDF;
        return s;
    }
    void out(std::uint16_t p, std::uint8_t v) override {
        if (p != 0x378) return;
        if ((v & 0x04) && !(data_ & 0x04)) status_reads_since_cs = 0;
        data_ = v;
    }
    int status_reads = 0;
    int status_reads_since_cs = 0;

private:
    std::uint8_t data_ = 0;
    bool level_;
    int ready_after_;
    int blip_;
};

class Link : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        h.clear_log();
        t0 = h.clock().now_us();
    }
    Wire wire() { return read_wire(h.log()); }
    std::uint64_t ms_since(std::uint64_t t) const { return (t - t0) / 1000; }
    Harness h;
    std::uint64_t t0 = 0;
};

TEST_F(Link, EnableAndDisableCommands) {
    wenp();
    Wire w = wire();
    EXPECT_EQ(bits(w), (std::vector<int>{1, 0, 0, 1, 1, 0, 0, 0, 0}));
    for (const Edge& e : w.sk_rises) EXPECT_TRUE(e.cs);
    ASSERT_EQ(w.cs_falls.size(), 1u);
    // SK was low from the start-up, then high from each bit: still high when CS drops.
    EXPECT_EQ(w.sk_falls.size(), 8u);
    EXPECT_TRUE(w.data_writes.back() & 0x08);
    EXPECT_EQ(ms_since(h.clock().now_us()), 20u);
    EXPECT_EQ(w.writes_changing_two_lines, 0);

    h.clear_log();
    t0 = h.clock().now_us();
    wdsp();
    w = read_wire(h.log(), 0x378, w.data_writes.back());
    EXPECT_EQ(bits(w), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ms_since(h.clock().now_us()), 20u);
}

TEST_F(Link, CommandFramesOfReadAndWrite) {
    struct Frame {
        std::uint16_t command;
        std::vector<int> bits;
    };
    for (const Frame& f : {Frame{0x180 + 0, {1, 1, 0, 0, 0, 0, 0, 0, 0}}, Frame{0x180 + 59, {1, 1, 0, 1, 1, 1, 0, 1, 1}},
                           Frame{0x140 + 17, {1, 0, 1, 0, 1, 0, 0, 0, 1}}}) {
        h.clear_log();
        const std::uint8_t before = h.bus().port_at(0x378)->data();
        command_frame(f.command);
        const Wire w = read_wire(h.log(), 0x378, before);
        EXPECT_EQ(bits(w), f.bits) << std::hex << f.command;
        for (const Edge& e : w.sk_rises) EXPECT_TRUE(e.cs);
        line_low(0x04);
    }
}

TEST_F(Link, EqualBitsRewriteDiAndOnlySkMoves) {
    send0();
    send0();
    const Wire w = wire();
    // Each bit: DI written, SK low, SK high; the second DI write changes nothing.
    ASSERT_EQ(w.data_writes.size(), 6u);
    EXPECT_EQ(w.data_writes[3], w.data_writes[2]);
    EXPECT_EQ(w.writes_changing_two_lines, 0);
}

TEST_F(Link, OtherDataBitsKeepTheirLevels) {
    h.bus().port_at(0x378)->write(0, 0xF2);  // bits 1 and 4 to 7 high
    h.clear_log();
    wenp();
    check_pager();
    eeprd();
    checkwrite();
    eepwr();
    wdsp();
    for (const Access& a : h.log())
        if (a.write && a.port == 0x378) {
            ASSERT_EQ(a.value & 0xF2, 0xF2) << std::hex << int(a.value);
        }
}

TEST_F(Link, OneWordReadTimeline) {
    std::uint32_t slot = 0xDEAD0000;
    word_read(5, slot);
    const Wire w = wire();
    ASSERT_EQ(w.cs_rises.size(), 1u);
    ASSERT_EQ(w.sk_rises.size(), 25u);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(ms_since(w.sk_rises[k].t_us), 2u + 2 * k) << k;
    EXPECT_EQ(ms_since(w.sk_falls[8]), 19u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ms_since(w.sk_rises[9 + k].t_us), 20u + 2 * k) << k;
    ASSERT_EQ(w.do_samples.size(), 17u);
    // The dummy bit: 1 ms after the last address bit's rising edge, while SK
    // is still high from it.
    EXPECT_EQ(w.do_samples[0] - w.sk_rises[8].t_us, 1000u + 1);
    EXPECT_LT(w.do_samples[0], w.sk_falls[8]);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ms_since(w.do_samples[1 + k]), 21u + 2 * k) << k;
    ASSERT_EQ(w.cs_falls.size(), 1u);
    EXPECT_EQ(ms_since(w.cs_falls[0]), 52u);
    EXPECT_EQ(ms_since(h.clock().now_us()), 53u);
    // Nothing drives DO: the pull-up reads 1, and the old high half is gone.
    EXPECT_EQ(slot, 0xFFFFu);
    EXPECT_EQ(no_chip, 1);
}

TEST_F(Link, ExchangeLengths) {
    struct Op {
        const char* name;
        int (*run)();
        std::uint64_t ms;
    };
    // With DO high every poll ends at its first read. On the virtual clock
    // every port access costs 1 us, so the waits are the time less the accesses.
    for (const Op& op : {Op{"check_pager", check_pager, 210}, Op{"eeprd", eeprd, 3231}, Op{"checkwrite", checkwrite, 104},
                         Op{"eepwr", eepwr, 3220}}) {
        h.clear_log();
        const std::uint64_t start = h.clock().now_us();
        EXPECT_EQ(op.run(), 2);
        EXPECT_EQ(h.clock().now_us() - start - h.log().size(), op.ms * 1000) << op.name;
    }
}

TEST_F(Link, FullReadSendsSixtyReadsInOrder) {
    for (auto& s : eeprom) s = 0xABCD0000;
    eeprd();
    const Wire w = wire();
    ASSERT_EQ(w.cs_rises.size(), 60u);
    ASSERT_EQ(w.sk_rises.size(), 60u * 25);
    for (int word = 0; word < 60; ++word) {
        int address = 0;
        for (int b = 3; b < 9; ++b) address = address * 2 + w.sk_rises[word * 25 + b].di;
        EXPECT_EQ(address, word);
        EXPECT_EQ(w.sk_rises[word * 25 + 1].di, 1);  // opcode 10
        EXPECT_EQ(w.sk_rises[word * 25 + 2].di, 0);
    }
    for (auto s : eeprom) EXPECT_EQ(s, 0xFFFFu);
    EXPECT_EQ(eeprom1[37], 0xFFFFu);
}

TEST(WritePoll, DoAlwaysHighRunsThroughTheDisableCommand) {
    HeldDo port(true);
    HarnessOptions o;
    o.backend = &port;
    Harness h(o);
    h.start();
    h.clear_log();
    port.status_reads = 0;
    eeprom[3] = 0x12345678;  // the high half is never sent
    eepwr();
    const Wire w = read_wire(h.log());
    EXPECT_EQ(write_timeout, 0);
    EXPECT_EQ(port.status_reads, 2 * 60) << "ready is two reads in a row";
    // EWEN, 60 writes of 25 bits, EWDS.
    ASSERT_EQ(w.sk_rises.size(), 9u + 60 * 25 + 9u);
    std::vector<int> word3;
    for (int b = 0; b < 25; ++b) word3.push_back(w.sk_rises[9 + 3 * 25 + b].di);
    EXPECT_EQ(word3, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
    std::vector<int> ewds;
    for (auto it = w.sk_rises.end() - 9; it != w.sk_rises.end(); ++it) ewds.push_back(it->di);
    EXPECT_EQ(ewds, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(WritePoll, DoAlwaysLowStopsAfterWordZero) {
    HeldDo port(false);
    HarnessOptions o;
    o.backend = &port;
    Harness h(o);
    h.start();
    h.clear_log();
    port.status_reads = 0;
    eeprom[0] = 0x0001;
    EXPECT_EQ(eepwr(), 2);
    const Wire w = read_wire(h.log());
    EXPECT_EQ(write_timeout, 1);
    EXPECT_EQ(port.status_reads, 10000);
    ASSERT_EQ(w.sk_rises.size(), 9u + 25u);  // EWEN and word 0, no EWDS
    EXPECT_EQ(port.in(0x378) & 0x0C, 0);     // CS and SK low
    EXPECT_EQ(port.in(0x378) & 0x01, 1);     // DI: bit 0 of the word
    // Ten thousand reads of at least 1 us each span at least 10 ms.
    std::uint64_t first = 0, last = 0;
    for (const Access& a : h.log())
        if (!a.write && a.port == 0x379) {
            (first ? last : first) = a.t_us;
        }
    EXPECT_GE(last - first, 9999u);
}

// Ready is two reads in a row that show it. The limit counts the reads that
// may find the bit first: one first seen on the 10000th read is confirmed by
// a 10001st, one first seen later is not looked for.
TEST(WritePoll, ReadyTakenFromTwoReadsInARow) {
    struct Case {
        const char* name;
        int ready_after, blip;
        int timed_out;
        int reads;  // status reads of the whole write
    };
    const Case cases[] = {
        {"ready first seen on the 10000th read", 9999, -1, 0, 60 * 10001},
        {"ready first seen on the 10001st read", 10000, -1, 1, 10000},
        {"a flip to ready among the busy reads", 5000, 100, 0, 60 * 5002},
        {"a flip on the last read the limit allows", 20000, 9999, 1, 10001},
    };
    for (const Case& c : cases) {
        HeldDo port(false, c.ready_after, c.blip);
        HarnessOptions o;
        o.backend = &port;
        Harness h(o);
        h.start();
        port.status_reads = 0;
        eepwr();
        EXPECT_EQ(write_timeout, c.timed_out) << c.name;
        EXPECT_EQ(port.status_reads, c.reads) << c.name;
    }
}

// The lines as each operation leaves them: CS and SK low after every
// exchange, DI with the last bit sent.
TEST_F(Link, LineLevelsWhenEachOperationReturns) {
    struct Op {
        const char* name;
        int (*run)();
        int di;
    };
    for (const Op& op : {Op{"eeprd", eeprd, 1}, Op{"check_pager", check_pager, 1}, Op{"checkwrite", checkwrite, 1},
                         Op{"eepwr", eepwr, 0}}) {
        h.bus().port_at(0x378)->write(0, 0x7E);  // CS and SK high, DI low
        op.run();
        const std::uint8_t data = h.bus().port_at(0x378)->data();
        EXPECT_EQ(data & 0x0C, 0) << op.name;
        EXPECT_EQ(data & 0x01, op.di) << op.name;
    }
    wenp();
    EXPECT_EQ(h.bus().port_at(0x378)->data() & 0x0D, 0x08);  // CS low, SK high, DI 0
}

TEST_F(Link, WdspDropsCsWhileSkIsStillHigh) {
    wdsp();
    const Wire w = wire();
    ASSERT_EQ(w.cs_falls.size(), 1u);
    EXPECT_TRUE(w.data_writes.back() & 0x08);
}

// One word written: SK rises at 2 .. 50, CS falls at 51 with SK still high,
// SK drops right after, CS rises at 52 and the poll reads at once.
TEST(WordWrite, Timeline) {
    HarnessOptions o = with_pager(500);
    Harness h(o);
    h.start();
    h.clear_log();
    eepwr();
    // CS pulses: EWEN, word 0, the poll of word 0, word 1, ...
    const Wire w = read_wire(h.log());
    ASSERT_GE(w.cs_rises.size(), 3u);
    const std::uint64_t cs_up = w.cs_rises[1];
    auto ms = [&](std::uint64_t t) { return (t - cs_up) / 1000; };
    std::vector<std::uint64_t> rises;
    for (const Edge& e : w.sk_rises)
        if (e.t_us > cs_up && e.t_us < w.cs_falls[1]) rises.push_back(ms(e.t_us));
    ASSERT_EQ(rises.size(), 25u);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(rises[k], 2u + 2 * k) << k;
    EXPECT_EQ(ms(w.cs_falls[1]), 51u);
    EXPECT_EQ(ms(w.cs_rises[2]), 52u);
    // The two writes after the last data bit: CS low with SK still high,
    // then SK low.
    std::vector<std::uint8_t> after;
    for (const Access& a : h.log())
        if (a.write && a.port == 0x378 && a.t_us >= w.cs_falls[1] && after.size() < 2) after.push_back(a.value);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0] & 0x0C, 0x08);
    EXPECT_EQ(after[1] & 0x0C, 0x00);
}

TEST(WordRead, DoAlwaysLowReadsZeroAndEachReadTouchesOnlyItsSlots) {
    HeldDo port(false);
    HarnessOptions o;
    o.backend = &port;
    Harness h(o);
    h.start();
    for (auto& s : eeprom) s = 0x5555;
    for (auto& s : eeprom1) s = 0x5555;
    for (auto& s : pager) s = 0x5555;
    write_check = 0x5555;
    check_pager();
    for (int k = 0; k < 22; ++k) EXPECT_EQ(pager[k], (k >= 19 && k <= 21) ? 0u : 0x5555u) << k;
    for (auto s : eeprom) EXPECT_EQ(s, 0x5555u);
    EXPECT_EQ(write_check, 0x5555u);
    checkwrite();
    EXPECT_EQ(write_check, 0u);
    for (auto s : eeprom) EXPECT_EQ(s, 0x5555u);
    eeprd();
    for (auto s : eeprom) EXPECT_EQ(s, 0u);
    for (auto s : eeprom1) EXPECT_EQ(s, 0u);
}

}  // namespace
}  // namespace vx::test
