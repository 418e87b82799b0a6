#include "platform/lines/clip_lines.h"

#include "platform/lines/cable_face.h"
#include "platform/lines/chip_timing.h"
#include "platform/voice.h"
#include "vxprog/idwriter.h"

namespace vx::platform {

ClipLines::ClipLines(std::unique_ptr<LineDriver> pins, Clock& clock, unsigned wait_us)
    : pins_(std::move(pins)), clock_(clock),
      wait_us_(wait_us < chip_timing::clip_wait_us ? chip_timing::clip_wait_us : wait_us) {}

void ClipLines::drive(std::uint8_t data) {
    if ((data & idwriter::cs) && !(data_ & idwriter::cs)) polling_ = true;
    if ((data & idwriter::sk) && !(data_ & idwriter::sk)) polling_ = false;
    data_ = data;
    pins_->drive(data);
}

std::uint8_t ClipLines::low_inputs() {
    if (polling_ && (data_ & idwriter::cs)) hold(clock_, wait_us_);
    std::uint8_t low = static_cast<std::uint8_t>(pins_->low_inputs() & ~idwriter::loop_in);
    if (!(data_ & idwriter::loop_out)) low |= idwriter::loop_in;
    return low;
}

bool ClipLines::sample_later() {
    if ((polling_ && (data_ & idwriter::cs)) || !pins_->sample_later()) return false;
    loop_low_.push_back(!(data_ & idwriter::loop_out));
    return true;
}

void ClipLines::samples_due(std::vector<LateSample>& samples) {
    const std::size_t from = samples.size();
    pins_->samples_due(samples);
    for (std::size_t k = from; k < samples.size(); ++k) {
        samples[k].low = static_cast<std::uint8_t>(samples[k].low & ~idwriter::loop_in);
        if (k - from < loop_low_.size() && loop_low_[k - from]) samples[k].low |= idwriter::loop_in;
    }
    loop_low_.clear();
}

// The 50 ms wait stands before an exchange's first command, where the chip
// needs CS low for tCS; 50 waits are far above it and keep the wait's
// share of a slowed pace. Any other length keeps its share too.
void ClipLines::wait_ms(Clock& clock, unsigned ms) { hold(clock, ms * wait_us_); }

std::optional<std::string> clip_pull_up_missing(LineDriver& pins, Clock& clock) {
    pins.wait_ms(clock, 1);
    if (pins.low_inputs() & idwriter::data_out) return std::string(pull_up_refusal);
    return std::nullopt;
}

std::optional<std::string> clip_wait_refusal(const PinMap& map, const std::optional<unsigned>& wait_us) {
    if (!wait_us || map.clip) return std::nullopt;
    return "VXPROG_CLIP_WAIT_US paces a clip on the chip, and VXPROG_PINS=" + pin_map_text(map) +
           " is the ID writer's wiring; give a clip's map (VXPROG_PINS=clip) or leave VXPROG_CLIP_WAIT_US unset";
}

std::unique_ptr<PortBackend> clip_face(std::unique_ptr<LineDriver> lines, Clock& clock,
                                       const std::optional<unsigned>& wait_us, const std::string& at,
                                       const PinMap& map, const std::string& pull_up_advice) {
    if (auto missing = clip_pull_up_missing(*lines, clock))
        return absent_face(at + ": " + *missing + " (VXPROG_PINS=" + pin_map_text(map) + "; " + pull_up_advice + ")",
                           true);
    const unsigned us = wait_us.value_or(chip_timing::clip_wait_us);
    say_at(Level::narrative, at + ": a clip on the chip, each wait held " + std::to_string(us) + " us");
    return cable_face(std::make_unique<ClipLines>(std::move(lines), clock, us));
}

}  // namespace vx::platform
