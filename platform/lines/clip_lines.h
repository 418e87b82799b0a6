// A clip on the 93C46's own pins (1 CS, 2 SK, 3 DI, 4 DO, 5 GND, 8 VCC)
// in front of a device's lines (a GPIO chip, an FTDI cable, the CH341A's
// stream): no presence loop, no switched supply, and the chip's pace
// instead of the ID writer's, each wait held at the pins by the device's
// own wait_us.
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
#include "platform/lines/pin_map.h"
#include "platform/ports.h"

namespace vx::platform {

class ClipLines final : public LineDriver {
public:
    // pins: the device's CS, SK, DI and DO; wait_us at least
    // chip_timing::clip_wait_us.
    ClipLines(std::unique_ptr<LineDriver> pins, Clock& clock, unsigned wait_us);

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;
    // A status read of the ready poll is taken at once, after its hold.
    bool sample_later() override;
    void samples_due(std::vector<LateSample>& samples) override;
    void wait_ms(Clock& clock, unsigned ms) override;
    void hold_ms(Clock& clock, unsigned ms) override { pins_->wait_ms(clock, ms); }
    void wait_us(Clock& clock, unsigned us) override { pins_->wait_us(clock, us); }
    void settle() override { pins_->settle(); }
    std::vector<std::string> diagnostics() const override { return pins_->diagnostics(); }
    std::string device() const override { return pins_->device(); }
    std::vector<std::string> facts() const override { return pins_->facts(); }
    bool clip() const override { return true; }
    // For the tests: the device's lines behind the clip, and each hold of
    // the pace this many microseconds short of what it needs.
    LineDriver& pins() const { return *pins_; }
    unsigned us_short = 0;

private:
    void hold(Clock& clock, unsigned us) { pins_->wait_us(clock, us > us_short ? us - us_short : 0); }

    std::unique_ptr<LineDriver> pins_;
    Clock& clock_;
    unsigned wait_us_;
    std::uint8_t data_ = 0;
    bool polling_ = false;  // CS rose, and no SK rose since
    // Of each sample taken later: whether LOOP_IN read low then (LOOP_OUT
    // low), as the loop closed here gives it.
    std::vector<bool> loop_low_;
};

// With CS low the chip leaves DO undriven, so DO must read 1 then (its
// pull-up), or an empty clip would read as a chip answering 0s. The line
// that says so when it does not; nothing when it does. Waits 1 ms for the
// pull-up first.
std::optional<std::string> clip_pull_up_missing(LineDriver& pins, Clock& clock);

inline constexpr const char* pull_up_refusal = "DO floats or is held low: check the pull-up";

// VXPROG_CLIP_WAIT_US given with the ID writer's wiring: the refusal, or
// nothing.
std::optional<std::string> clip_wait_refusal(const PinMap& map, const std::optional<unsigned>& wait_us);

// The port face of a clip on the lines an adapter has opened (at: the
// device as its messages name it, map: the clip's map): lines that answer
// nothing when DO does not read its pull-up, the line saying so with
// pull_up_advice (what gives the device's DO its pull-up); else the clip
// at the pace wait_us, unset for the chip's own.
std::unique_ptr<PortBackend> clip_face(std::unique_ptr<LineDriver> lines, Clock& clock,
                                       const std::optional<unsigned>& wait_us, const std::string& at,
                                       const PinMap& map, const std::string& pull_up_advice);

}  // namespace vx::platform
