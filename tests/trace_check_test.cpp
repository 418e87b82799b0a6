// The parts of check that stand alone: what an exchange is called,
// and the grid of a cable's tick found in the line changes at the pins of
// the FTDI chip model, against none on a port timed by the host.
#include <gtest/gtest.h>

#include "tests/ftdi_model_rig.h"
#include "trace/trace_check.h"

namespace vx::test {
namespace {

std::vector<int> bits(unsigned value, int count) {
    std::vector<int> b;
    for (int k = count - 1; k >= 0; --k) b.push_back(value >> k & 1);
    return b;
}

TEST(TraceCheck, WhatAnExchangeIsCalled) {
    struct Case {
        std::vector<int> di;
        const char* text;
    } cases[] = {
        {{}, "a ready poll"},
        {bits(0x193, 9), "READ 19 of 9 clocks"},
        {[] {
             auto b = bits(0x193, 9);
             b.resize(25, 0);
             return b;
         }(),
         "READ 19"},
        {[] {
             auto b = bits(0x145, 9);
             auto d = bits(0x1234, 16);
             b.insert(b.end(), d.begin(), d.end());
             return b;
         }(),
         "WRITE 5 0x1234"},
        {bits(0x130, 9), "EWEN"},
        {bits(0x100, 9), "EWDS"},
        {bits(0x120, 9), "ERAL"},
        {bits(0x110, 9), "WRAL"},
        {bits(0x1C5, 9), "ERASE 5"},
        {bits(0x5, 4), "a frame of 4 clocks"},
        {bits(0x093, 9), "a frame of 9 clocks without a start bit"},
    };
    for (const Case& c : cases) {
        trace::Packet p;
        p.di = c.di;
        EXPECT_EQ(trace::command_text(p), c.text);
    }
}

// The changes of CS, SK and DI that reached the pins, as steps.
std::vector<trace::Step> steps_at_pins(const std::vector<CableWriter::Change>& changes) {
    std::vector<trace::Step> steps;
    std::uint8_t lines = 0;
    for (const CableWriter::Change& c : changes) {
        const std::uint8_t now = static_cast<std::uint8_t>((c.lines & 0x04 ? 1 : 0) | (c.lines & 0x08 ? 2 : 0) |
                                                           (c.lines & 0x01 ? 4 : 0));
        if (now == lines) continue;
        steps.push_back({static_cast<double>(c.t_us), now, static_cast<std::uint8_t>(now ^ lines)});
        lines = now;
    }
    return steps;
}

TEST(TraceCheck, TheGridOfACablesTick) {
    struct Case {
        const char* what;
        sim::ftdi::Part part;
        unsigned transfer_us;
        bool host_timing;
        double tick_us;  // 0: none
    } cases[] = {
        {"FT232R, the cable's own timing", sim::ftdi::Part::ft232r, 1000, false, 15.625},
        {"FT232R timed by the host", sim::ftdi::Part::ft232r, 1000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelRig rig(c.part, c.transfer_us, c.host_timing);
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        (void)run_program(*backend, rig.host, {keys::f4, keys::enter, keys::esc});
        backend.reset();
        // The pins' clock counts whole microseconds, as a capture at 1 MHz
        // does: enough for the 15.6 us of an FT232R; an H part's 7.8 us
        // needs a faster capture (the model's pins cannot give one).
        const double tick = trace::tick_of(steps_at_pins(rig.writer.changes()), 1.0);
        if (c.tick_us == 0)
            EXPECT_EQ(tick, 0);
        else
            EXPECT_NEAR(tick, c.tick_us, 0.001 * c.tick_us);
    }
}

}  // namespace
}  // namespace vx::test
