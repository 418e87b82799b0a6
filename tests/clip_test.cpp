// A clip on the 93C46's own pins through the GPIO adapter: the clip map's
// request, the probe answered by the line face, the pull-up that DO needs,
// the chip's pace at the pins (each datasheet minimum kept, and never the
// ID writer's milliseconds), no chip on the clip, and a clip that slips off
// one pin during a read or a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <linux/gpio.h>

#include "adapters/gpio/gpio_open.h"
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/headless.h"
#include "platform/lines/chip_timing.h"
#include "platform/lines/clip_lines.h"
#include "platform/lines/port_face.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "sim/eeprom93c46.h"
#include "tests/cable_run.h"
#include "tests/cable_writer.h"
#include "tests/chip_timing_check.h"
#include "tests/clip_run.h"
#include "tests/hw_fake_sys.h"

namespace vx::test {
namespace {


bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Time that passes only in the waits: port accesses and ioctls cost
// nothing, so every interval at the pins is the line face's own hold.
class BareClock final : public platform::Clock {
public:
    std::uint64_t now_us() override { return now_; }
    void delay_ms(unsigned ms) override { now_ += std::uint64_t{ms} * 1000; }
    void delay_until_us(std::uint64_t t) override { now_ = std::max(now_, t); }
    void delay_us(unsigned us) override { now_ += us; }
    void port_access() override {}

private:
    std::uint64_t now_ = 0;
};

// The GPIO header's lines GPIO0 to GPIO27, a 93C46 on a clip on four of
// them (the clip map unless another is given).
template <typename ClockType>
struct ClipBench {
    explicit ClipBench(unsigned cost_us = 3, unsigned twp_us = sim::Eeprom93C46::default_twp_us)
        : eeprom(clock, twp_us), writer(clock, &eeprom) {
        if constexpr (std::is_same_v<ClockType, platform::VirtualClock>) sys.clock = &clock;
        tree.file("/dev/gpiochip0", "");
        std::vector<std::string> names(58);
        for (int k = 0; k < 28; ++k) names[k] = "GPIO" + std::to_string(k);
        chip = &sys.add_gpio_chip("/dev/gpiochip0", "pinctrl-bcm2711", names);
        chip->cost_us = cost_us;
        chip->writer = &writer;
        writer.clip = true;
        EXPECT_FALSE(adapters::gpio::gpio_adapter().settings[0].parse("clip", config));
        std::map<std::string, int> offsets;
        for (const platform::PinAssignment& p : config.pins.pins) offsets[p.line] = std::stoi(p.pin.substr(4));
        writer.wire(config.pins, offsets);
    }
    std::unique_ptr<platform::PortBackend> open() {
        error.clear();
        return adapters::gpio::open_gpio(config, sys, clock, error);
    }

    FakeTree tree;
    ClockType clock;
    platform::FakeSys sys{tree.root()};
    sim::Eeprom93C46 eeprom;
    CableWriter writer;
    platform::FakeSys::GpioChip* chip;
    adapters::gpio::GpioConfig config;
    std::string error;
};


TEST(Clip, FourLinesRequestedAndTheProbeAnsweredByTheFace) {
    ClipBench<platform::VirtualClock> b;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    EXPECT_TRUE(backend->clip());
    const gpio_v2_line_request& r = b.chip->request;
    EXPECT_EQ(b.chip->requested, (std::vector<unsigned>{22, 23, 17, 25}));
    EXPECT_EQ(r.config.attrs[0].mask, 0x8u);  // DO: an input with its pull-up
    EXPECT_EQ(r.config.attrs[0].attr.flags, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
    EXPECT_EQ(r.config.attrs[1].mask, 0x7u);
    const ClipSeen out = run_clip(*backend, b.clock, {keys::esc}, true);
    EXPECT_EQ(out.status, 0);
    ASSERT_EQ(out.first_wait.size(), 25u);
    EXPECT_TRUE(has(out.first_wait[0], "EEPROM Programmer")) << out.first_wait[0];
    // All low; the probe's 0x55 raises CS and DI with SK low (no clock, so
    // no start bit); the idle levels drop them; the supply bits and the exit
    // move no pin of a clip.
    std::vector<int> lines;
    for (const CableWriter::Change& c : b.writer.changes()) lines.push_back(c.lines);
    EXPECT_EQ(lines, (std::vector<int>{0x00, 0x05, 0x01, 0x00}));
    EXPECT_TRUE(b.eeprom.faults().empty()) << b.eeprom.faults().front().what;
    EXPECT_TRUE(b.sys.misuse.empty());
}

// Without a pull-up an empty clip would read as a chip answering 0s (the
// dummy bit too): the wiring is refused, and the warning screen says what
// to connect on a clip.
TEST(Clip, DoWithoutAPullUpIsRefused) {
    for (const bool bias : {false, true}) {
        SCOPED_TRACE(bias ? "the chip's bias dropped" : "no pull-up at all");
        ClipBench<platform::VirtualClock> b;
        b.writer.pull_up = false;
        b.chip->bias = bias;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        ASSERT_EQ(backend->diagnostics().size(), 1u);
        EXPECT_TRUE(has(backend->diagnostics()[0], "DO floats or is held low: check the pull-up"))
            << backend->diagnostics()[0];
        EXPECT_TRUE(b.chip->requested.empty());  // the lines are given back at once
        const ClipSeen out = run_clip(*backend, b.clock, {keys::esc}, true);
        EXPECT_EQ(out.rows[10].substr(9, 8), "Warning:");
        const std::string words = "      Please connect the programmer and put the clip on the chip ! ";
        EXPECT_EQ(out.rows[12].substr(9, words.size()), words);
    }
}

// The words written are the chip's; both verify modes end in "Write OK!",
// and F4 reads them back, without a fault of the protocol.
TEST(Clip, WriteAndReadAtTheChipsPace) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full verify" : "checksum verify");
        ClipBench<platform::VirtualClock> b;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        const ClipSeen out = run_clip(*backend, b.clock, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc}, full);
        EXPECT_TRUE(out.shown(clip_write_ok));
        EXPECT_TRUE(out.shown(clip_read_ok));
        EXPECT_EQ(b.eeprom.word(19), 0xAAAA);
        EXPECT_EQ(b.eeprom.word(12), 0x0931);
        EXPECT_TRUE(b.eeprom.faults().empty()) << b.eeprom.faults().front().what;
        // Not one of the ID writer's milliseconds is left between two
        // changes of the pins: the longest gap is a write cycle's poll.
        std::uint64_t longest = 0;
        for (std::size_t k = 1; k < b.writer.changes().size(); ++k)
            longest = std::max(longest, b.writer.changes()[k].t_us - b.writer.changes()[k - 1].t_us);
        EXPECT_LE(longest, sim::Eeprom93C46::default_twp_us + 100);
    }
}

// Each datasheet minimum at the pins, on a clock where only the line
// face's holds take time: at the default pace and slowed down for long
// wires, through a write with full verify and a read.
TEST(ClipPace, EveryMinimumKeptAtThePins) {
    for (const unsigned wait_us : {0u, 2u, 7u}) {
        SCOPED_TRACE(wait_us ? "VXPROG_CLIP_WAIT_US=" + std::to_string(wait_us) : "the default");
        ClipBench<BareClock> b(0, 1);
        if (wait_us) b.config.clip_wait_us = wait_us;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        const ClipSeen out = run_clip(*backend, b.clock, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc}, true);
        EXPECT_TRUE(out.shown(clip_write_ok));
        EXPECT_TRUE(out.shown(clip_read_ok));
        const ChipTimingReport r = check_chip_timing(b.writer.changes(), b.writer.do_samples());
        EXPECT_EQ(r.short_count, 0u) << r.faults.front();
        EXPECT_GT(r.checked, 15000u);
        // Each hold is the pace itself: the shortest SK phases, and DO's
        // samples after a rising SK, are one wait long.
        const std::uint64_t pace = wait_us ? wait_us : platform::chip_timing::clip_wait_us;
        EXPECT_EQ(r.sk_high, pace);
        EXPECT_EQ(r.sk_low, pace);
        EXPECT_EQ(r.do_after_sk, pace);
        EXPECT_EQ(r.do_after_cs, pace);
        EXPECT_TRUE(b.eeprom.faults().empty()) << b.eeprom.faults().front().what;
    }
}

// Each hold of the pace 1 us short, put in on purpose: DO is then sampled
// 1 us after SK rises, short of its 2 us output delay, and the check at
// the pins says so.
TEST(ClipPace, AHoldCutBelowItsMinimumIsCaught) {
    ClipBench<BareClock> b(0, 1);
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    auto* face = static_cast<platform::PortFace*>(backend.get());
    auto* clip = dynamic_cast<platform::ClipLines*>(face->port_at(idwriter::bases[0])->driver());
    ASSERT_NE(clip, nullptr);
    clip->us_short = 1;
    (void)run_clip(*backend, b.clock, {keys::f4, keys::enter, keys::esc}, true);
    const ChipTimingReport r = check_chip_timing(b.writer.changes(), b.writer.do_samples());
    ASSERT_GT(r.short_count, 0u);
    EXPECT_EQ(r.faults.front().rfind("DO sampled after SK rose of 1 us", 0), 0u) << r.faults.front();
    EXPECT_EQ(r.do_after_sk, 1u);
}

// The ready poll's 10000 reads would end after 10 ms at the port's 1 us a
// read; on a clip each is held one wait, so that a chip with the slowest
// write cycle of the datasheets still finishes within the poll.
TEST(ClipPace, TheReadyPollOutlastsTheSlowestWriteCycle) {
    ClipBench<platform::VirtualClock> b(0, platform::chip_timing::write_cycle_us);
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    const ClipSeen out = run_clip(*backend, b.clock, {keys::f1, keys::enter, keys::esc}, true);
    EXPECT_TRUE(out.shown(clip_write_ok));
    EXPECT_EQ(b.eeprom.word(19), 0xAAAA);
    EXPECT_TRUE(b.eeprom.faults().empty()) << b.eeprom.faults().front().what;
}

// No chip on the clip: the dummy bit reads the pull-up, F4 and F1 end in
// their errors and the chip (put back afterwards) was never written.
TEST(Clip, NoChipOnTheClip) {
    ClipBench<platform::VirtualClock> b;
    b.writer.unplugged = true;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    const ClipSeen out = run_clip(*backend, b.clock, {keys::f4, keys::enter, keys::f1, keys::enter, keys::esc}, true);
    EXPECT_TRUE(out.shown("   Read Error! Press any Key to Continus"));
    EXPECT_TRUE(out.shown("    Write Error! Press any key to continus"));
    EXPECT_FALSE(out.shown(clip_write_ok));
    EXPECT_EQ(b.eeprom.completed_writes(), 0u);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A clip that slips off one pin halfway through a read or a write, on the
// GPIO header (tests/clip_run.h says what each pin lost does).
ClipBenchView gpio_clip() {
    auto b = std::make_shared<ClipBench<platform::VirtualClock>>();
    return {b, [b] { return b->open(); }, &b->eeprom, &b->writer, &b->clock};
}

TEST(ClipSlips, DuringAWrite) { expect_slips_during_a_write(gpio_clip); }

TEST(ClipSlips, DuringARead) { expect_slips_during_a_read(gpio_clip); }

}  // namespace
}  // namespace vx::test
