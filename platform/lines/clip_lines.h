// A clip on the 93C46's own pins (1 CS, 2 SK, 3 DI, 4 DO, 5 GND, 8 VCC)
// in front of a device: one whose changes reach the pins as they are made
// (a GPIO chip), or one that keeps its own waits (the CH341A's stream):
// no presence loop, no switched supply, and the chip's pace instead of the
// ID writer's.
//
// - The loop is closed here: LOOP_IN reads what LOOP_OUT was last set to,
//   so the start-up probe finds the programmer. The probe's 0x55 raises CS
//   and DI on a chip that is powered already, with SK low throughout: with
//   no rising SK there is no start bit, and CS falls again at the idle
//   levels, so the chip has seen nothing.
// - The supply bits move nothing: the chip's VCC is the programmer's.
// - Each of the system's waits is held for the chip's minimum instead: a
//   1 ms wait for wait_us, the 50 ms before an exchange's first command for
//   50 of them.
// - A status read with CS high and no rising SK since CS rose (the ready
//   poll after a WRITE) is held one wait after the CS rise or the read
//   before it. Until the chip's status is valid DO floats and shows its
//   pull-up, which would read as ready; and the poll's 10000 reads then
//   span at least 20 ms, longer than the slowest write cycle (15 ms), where
//   at the port's 1 us a read they would give up after 10 ms.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/lines/line_driver.h"

namespace vx::platform {

class ClipLines final : public LineDriver {
public:
    // pins: the device's CS, SK, DI and DO; wait_us at least
    // chip_timing::clip_wait_us.
    ClipLines(std::unique_ptr<LineDriver> pins, Clock& clock, unsigned wait_us);

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;
    bool sample_later() override;
    void samples_due(std::vector<LateSample>& samples) override;
    void wait_ms(Clock& clock, unsigned ms) override;
    void hold_ms(Clock& clock, unsigned ms) override { pins_->wait_ms(clock, ms); }
    void settle() override { pins_->settle(); }
    std::vector<std::string> diagnostics() const override { return pins_->diagnostics(); }
    std::string device() const override { return pins_->device(); }
    std::vector<std::string> facts() const override { return pins_->facts(); }
    bool clip() const override { return true; }
    // The device's own lines, for the tests and the benches.
    LineDriver* inner() const { return pins_.get(); }

private:
    std::unique_ptr<LineDriver> pins_;
    Clock& clock_;
    unsigned wait_us_;
    std::uint8_t data_ = 0;
    bool polling_ = false;  // CS rose, and no SK rose since
    std::vector<bool> loop_low_;  // of each sample taken later: LOOP_OUT low then
};

// With CS low the chip leaves DO undriven, so DO must read 1 then (its
// pull-up), or an empty clip would read as a chip answering 0s. The line
// that says so when it does not; nothing when it does. Waits 1 ms for the
// pull-up first.
std::optional<std::string> clip_pull_up_missing(LineDriver& pins, Clock& clock);

inline constexpr const char* pull_up_refusal = "DO floats or is held low: check the pull-up";

}  // namespace vx::platform
