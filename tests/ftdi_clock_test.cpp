// The check of the cable's bit-bang clock at open, on the chip model: the
// ratio decided from what the chip shows, the tick the waits are counted
// at, the clocks that are refused before anything reaches the pager, and a
// host that is late.
#include <gtest/gtest.h>

#include <cmath>

#include "adapters/ftdi/ftdi_clock.h"
#include "tests/ftdi_model_rig.h"
#include "tests/voice_heard.h"

namespace vx::test {
namespace {

using adapters::ftdi::ClockFinding;
using Outcome = ClockFinding::Outcome;
using sim::ftdi::Part;

unsigned bus_cost(Part part) { return part == Part::ft232r ? 1000 : 125; }

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Nothing but every line low reached the pins: no CS, no SK, no supply.
bool pager_untouched(const ModelRig& rig) {
    for (const CableWriter::Change& c : rig.writer.changes())
        if (c.lines != 0) return false;
    return true;
}

// An F1 and an F4 on the cable, their waits checked at the pins against
// what the program asked for.
WaitReport write_read_and_check(ModelRig& rig, std::unique_ptr<platform::PortBackend> backend) {
    WaitLog log(*backend);
    const CableRunResult out = run_program(log, rig.host, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
    expect_written_and_read(out, rig.pager);
    backend.reset();
    return check_waits(log.events, rig.config.pins, rig.writer.changes(), rig.samples_us());
}

struct Case {
    const char* what;
    Part part;
    int ratio;       // the chip's
    double speed;    // its clock against nominal
    Outcome outcome;
    int counted;     // the ratio the waits are counted with, when they are
};

const Case cases[] = {
    // The parts as the public sources have them, and at the fast end of
    // their clocks' tolerance.
    {"FT232R at 16 x", Part::ft232r, 16, 1.0, Outcome::counted, 16},
    {"FT232R at 16 x, 0.25 % fast", Part::ft232r, 16, 1.0025, Outcome::counted, 16},
    {"FT232H at 16 x", Part::ft232h, 16, 1.0, Outcome::counted, 16},
    {"FT232H at 5 x", Part::ft232h, 5, 1.0, Outcome::counted, 5},
    {"FT232H at 5 x, 0.05 % fast", Part::ft232h, 5, 1.0005, Outcome::counted, 5},
    {"FT232R at 5 x", Part::ft232r, 5, 1.0, Outcome::counted, 5},
    // 2 % fast is within what an FT232R's check can resolve: counted at
    // the rate measured, not refused.
    {"FT232R 2 % fast", Part::ft232r, 16, 1.02, Outcome::counted, 16},
    // A 5 x clock 3.2 times fast runs as a 16 x one: counted as one.
    {"FT232H at 5 x, 3.2 times fast", Part::ft232h, 5, 3.2, Outcome::counted, 16},
    // Faster than nominal beyond the chip's tolerance and the error.
    {"FT232R 5 % fast", Part::ft232r, 16, 1.05, Outcome::too_fast, 0},
    {"FT232H 2 % fast", Part::ft232h, 16, 1.02, Outcome::too_fast, 0},
    {"FT232H at 5 x, 2 % fast", Part::ft232h, 5, 1.02, Outcome::too_fast, 0},
    // Neither ratio within 10 %.
    {"FT232H 3.2 times fast", Part::ft232h, 16, 3.2, Outcome::no_fit, 0},
    {"FT232R 3.2 times fast", Part::ft232r, 16, 3.2, Outcome::no_fit, 0},
    {"FT232H twice fast", Part::ft232h, 16, 2.0, Outcome::no_fit, 0},
    {"FT232R at half its clock", Part::ft232r, 16, 0.5, Outcome::no_fit, 0},
    {"FT232H at 5 x, half its clock", Part::ft232h, 5, 0.5, Outcome::no_fit, 0},
};

TEST(FtdiClock, TheRatioAndTheTickFromWhatTheChipShows) {
    for (const Case& c : cases)
        for (std::uint64_t late : {std::uint64_t{0}, std::uint64_t{2000}}) {
            SCOPED_TRACE(std::string(c.what) + (late ? ", the host late by up to 2 ms" : ""));
            ModelRig rig(c.part, bus_cost(c.part), false, c.speed, 3, c.ratio);
            rig.host_delay_us = late;
            auto backend = rig.open();
            const ClockFinding& f = rig.found;
            EXPECT_EQ(f.outcome, c.outcome) << adapters::ftdi::clock_refusal(f);
            // What the host's clock shows is never faster than the chip.
            const double chip_check_hz = c.ratio * f.check_baud * c.speed;
            EXPECT_LE(f.check_hz, chip_check_hz);
            if (c.ratio == 16) {
                EXPECT_EQ(f.ratio, 16) << "a 16 x chip counted at 5 x";
            }
            if (c.outcome != Outcome::counted) {
                ASSERT_EQ(backend, nullptr);
                EXPECT_TRUE(has(rig.error, "FTDI " + std::string(rig.chip.part().name) + ", bus 001 device 004"))
                    << rig.error;
                EXPECT_TRUE(has(rig.error, "VXPROG_FTDI_TIMING=host")) << rig.error;
                EXPECT_TRUE(pager_untouched(rig));
                EXPECT_FALSE(rig.chip.syncbb());
                continue;
            }
            ASSERT_NE(backend, nullptr) << rig.error;
            EXPECT_EQ(f.ratio, c.counted);
            // A clock that is counted is one the check could time closely.
            EXPECT_GT(f.check_hz, 0.95 * chip_check_hz);
            // The stream's tick is the one the chip runs at the rate the
            // check left, and the same whichever the ratio: the rate was
            // chosen for it.
            const double chip_tick_ns = rig.chip.tick_us() * 1000 / c.speed;
            EXPECT_NEAR(rig.stream->timing().tick_ns, chip_tick_ns, 0.03 * chip_tick_ns);
            EXPECT_DOUBLE_EQ(rig.stream->timing().tick_ns, c.part == Part::ft232r ? 15625 : 7812.5);
            // The waits are counted at least as fast as the chip runs.
            EXPECT_GE(f.count_hz, 1e9 / chip_tick_ns);
            const WaitReport r = write_read_and_check(rig, std::move(backend));
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            EXPECT_GT(r.samples, 60u * 17);
        }
}

TEST(FtdiClock, TheRefusalsNameTheRates) {
    struct Refusal {
        const char* what;
        Part part;
        int ratio;
        double speed;
        std::vector<std::string> pieces;
    } refusals[] = {
        {"neither ratio", Part::ft232h, 16, 3.2,
         {"which is neither 16 x (64000 Hz) nor 5 x (20000 Hz) the baud rate within 10 %", "at 4000 Bd"}},
        {"neither ratio, an FT232R", Part::ft232r, 16, 0.5,
         {"which is neither 16 x (8000 Hz) nor 5 x (2500 Hz) the baud rate within 10 %", "at 500 Bd"}},
        {"too fast", Part::ft232r, 16, 1.05,
         {"faster than its nominal 8000 Hz (16 x 500 Bd)", "more than the chip's 0.25 %",
          "the waits would be short at the pins"}},
        {"too fast at 5 x", Part::ft232h, 5, 1.02, {"faster than its nominal 20000 Hz (5 x 4000 Bd)", "0.05 %"}},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        ModelRig rig(c.part, bus_cost(c.part), false, c.speed, 3, c.ratio);
        ASSERT_EQ(rig.open(), nullptr);
        for (const std::string& piece : c.pieces) EXPECT_TRUE(has(rig.error, piece)) << rig.error;
        EXPECT_TRUE(has(rig.error, "give VXPROG_FTDI_TIMING=host to time every wait on the host instead")) << rig.error;
    }
}

TEST(FtdiClock, AHostLateAtEveryCallIsRefusedNeverTaken) {
    // Late by up to 30 ms at every call: the chip's buffer, 14 ms at the
    // fastest clock, may run dry between the host's writes, and a
    // chip that pauses looks slower than it is. A 16 x chip might then
    // pass for 5 x, and a fast one for nominal.
    for (Part part : {Part::ft232r, Part::ft232h})
        for (int ratio : {16, 5}) {
            SCOPED_TRACE(std::string(part == Part::ft232r ? "FT232R" : "FT232H") + " at " + std::to_string(ratio) + " x");
            ModelRig rig(part, bus_cost(part), false, 1.0, 3, ratio);
            rig.host_delay_us = 30'000;
            rig.host_delay_one_in = 1;
            ASSERT_EQ(rig.open(), nullptr);
            EXPECT_EQ(rig.found.outcome, Outcome::host_too_late);
            EXPECT_EQ(rig.found.runs, 3u);
            EXPECT_EQ(rig.found.stalls, 3u);
            EXPECT_GT(rig.found.late_us, rig.found.held_us);
            EXPECT_TRUE(has(rig.error, "in each of 3 runs the host was late")) << rig.error;
            EXPECT_TRUE(pager_untouched(rig));
        }
}

TEST(FtdiClock, AStallIsSeenAndTheRunRepeated) {
    // One long stall in the first run only: the run is repeated, and the
    // second decides.
    for (Part part : {Part::ft232r, Part::ft232h}) {
        SCOPED_TRACE(part == Part::ft232r ? "FT232R" : "FT232H");
        ModelRig rig(part, bus_cost(part));
        int writes = 0;
        rig.open_hook = [&](ModelLink& link) {
            link.before_write = [&rig, &writes](int) {
                if (++writes == 5) rig.host.advance_us(40'000);
            };
        };
        auto backend = rig.open();
        ASSERT_NE(backend, nullptr) << rig.error;
        EXPECT_EQ(rig.found.runs, 2u);
        EXPECT_EQ(rig.found.stalls, 1u);
        EXPECT_EQ(rig.found.ratio, 16);
        EXPECT_EQ(rig.found.outcome, Outcome::counted);
    }
}

TEST(FtdiClock, FiveTimesNotShownIsCountedAtTheSixteenTimesTick) {
    // An H part at 5 x whose every burst the host takes up too late to see
    // a short packet while bytes were unclocked: the clock looked 5 x, but
    // only a bound from above shows it, so the waits are counted at the
    // 16 x tick, 3.2 times their length.
    ModelRig rig(Part::ft232h, bus_cost(Part::ft232h), false, 1.0, 3, 5);
    // The runs write less than a whole buffer after their first; a burst
    // writes a whole one, and the host is late after it.
    int buffers = 0, late_at = 0;
    rig.open_hook = [&](ModelLink& link) {
        link.before_write = [&](int count) {
            if (count == 1024 && ++buffers > 1) late_at = 2;
        };
        link.before_call = [&] {
            if (late_at > 0 && --late_at == 0) rig.host.advance_us(100'000);
        };
    };
    auto backend = rig.open();
    ASSERT_NE(backend, nullptr) << rig.error;
    const ClockFinding& f = rig.found;
    EXPECT_EQ(f.outcome, Outcome::in_doubt);
    EXPECT_EQ(f.ratio, 16);
    EXPECT_EQ(f.bursts, 3u);
    EXPECT_EQ(f.upper_hz, 0);
    EXPECT_GE(f.count_hz, 16 * 8000 * 1.0005);
    EXPECT_TRUE(has(adapters::ftdi::clock_line(f), "not shown beyond doubt")) << adapters::ftdi::clock_line(f);
    // The chip at 5 x of the 16 x rate: every wait lasts 3.2 times.
    EXPECT_NEAR(rig.chip.tick_us(), 25.0, 1e-9);
    const WaitReport r = write_read_and_check(rig, std::move(backend));
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_GT(r.least_slack_us, 2000);
}

TEST(FtdiClock, TheLineOfPortsAndTheNarrative) {
    ModelRig rig(Part::ft232h, bus_cost(Part::ft232h), false, 1.0, 3, 5);
    const Heard heard(platform::Level::narrative);
    auto backend = rig.open();
    ASSERT_NE(backend, nullptr) << rig.error;
    const std::string said = heard.text();
    EXPECT_TRUE(has(said, "vxprog: FTDI FT232H, bus 001 device 004, serial A10K3: bit-bang clock 5 x 25600 Bd: "))
        << said;
    EXPECT_TRUE(has(said, "; checked in ")) << said;
    EXPECT_TRUE(has(said, "1 run of 100 ms, 0 stalled, at 4000 Bd: at least ")) << said;
    EXPECT_TRUE(has(said, "; 1 burst, at most ")) << said;
    const std::vector<std::string> facts = backend->facts_at(0x378);
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_TRUE(has(facts[0], "FTDI FT232H, bus 001 device 004, serial A10K3: bit-bang clock 5 x 25600 Bd: nominal "
                              "128000 Hz, measured "))
        << facts[0];
    EXPECT_TRUE(has(facts[0], "waits counted at 129")) << facts[0];
}

}  // namespace
}  // namespace vx::test
