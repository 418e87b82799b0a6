// What stands behind a parallel-port face: a device that moves the ID
// writer's lines (a USB bit-bang cable, a GPIO header, the simulated ID
// writer). It only sets output levels and samples inputs; the face above it
// keeps the registers the system reads and writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace vx::platform {

class LineDriver {
public:
    virtual ~LineDriver() = default;
    // The data register now holds data (bit n is DB25 pin n + 2): the output
    // lines that the driver has follow it. A driver may leave a write that
    // changes none of its outputs unsent.
    virtual void drive(std::uint8_t data) = 0;
    // The input lines that read low now, as their bits of the status
    // register (vxprog/idwriter.h: data_out, loop_in). A line the driver
    // does not have is not low: it reads 1, as an open input does.
    virtual std::uint8_t low_inputs() = 0;
    // A sample of the inputs taken at this point of the changes, answered
    // at samples_due(): true when the driver takes it so (it queues its
    // changes, and the sample with them), false to have low_inputs() read
    // now.
    virtual bool sample_later() { return false; }
    // The samples taken later, in the order they were taken: the inputs
    // that read low at each, as low_inputs() gives them, and when it was
    // taken at the pins on the clock's axis (0: when it was asked for).
    struct LateSample {
        std::uint8_t low;
        std::uint64_t t_us;
    };
    virtual void samples_due(std::vector<LateSample>& samples) { (void)samples; }
    // When the last change or sample reaches the pins, on the clock's axis,
    // for a driver that keeps the lines' time itself; 0: when it returned.
    virtual std::uint64_t at_pins_us() const { return 0; }
    // A wait of ms milliseconds after the changes driven so far. It counts
    // from the moment the last change reached the lines, never from the
    // call: a driver that queues changes sends them first.
    virtual void wait_ms(Clock& clock, unsigned ms) { clock.delay_ms(ms); }
    // The same in microseconds, for a clip's pace, after the changes driven
    // so far: a driver that times its waits at the pins counts these there
    // too (an FTDI cable in ticks of its checked clock, the CH341A in its
    // UIO waits).
    virtual void wait_us(Clock& clock, unsigned us) { clock.delay_us(us); }
    // A wait of ms milliseconds of the program's own (the pull-up's time, a
    // slow chip's write cycle), which no wiring's pace shortens.
    virtual void hold_ms(Clock& clock, unsigned ms) { wait_ms(clock, ms); }
    // The lines are the 93C46's own pins on a clip: no presence loop, no
    // switched supply, and the chip's pace.
    virtual bool clip() const { return false; }
    // false: no device could be had, and the lines answer nothing.
    virtual bool present() const { return true; }
    // The program is about to wait for something other than the lines (a
    // key): a driver that queues changes sends them now, so that the lines
    // stand as the program left them meanwhile.
    virtual void settle() {}
    // What went wrong with the device during the run, one line each.
    virtual std::vector<std::string> diagnostics() const { return {}; }
    // The device the lines are on, for a trace's header; empty if unnamed.
    virtual std::string device() const { return {}; }
    // What the driver found out about its device when it opened it (a
    // cable's clock), one line each, for ports and the narrative.
    virtual std::vector<std::string> facts() const { return {}; }
};

}  // namespace vx::platform
