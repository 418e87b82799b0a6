#include "adapters/gpio/gpio_lines.h"
#include "platform/voice.h"

#include <cstdio>

#include <linux/gpio.h>

namespace vx::adapters::gpio {

GpioLines::GpioLines(platform::Sys& sys, std::string chip, int request_fd, std::vector<platform::PinAssignment> pins)
    : sys_(sys), chip_(std::move(chip)), fd_(sys, request_fd), pins_(std::move(pins)) {
    for (std::size_t k = 0; k < pins_.size(); ++k) (pins_[k].output() ? outputs_ : inputs_) |= std::uint64_t{1} << k;
}

GpioLines::~GpioLines() {
    const int r = fd_.reset();
    // The diagnostics have been printed by now.
    if (r < 0 && !failed_)
        platform::sayf("%s: giving the lines back failed: %s", chip_.c_str(), platform::error_text(-r).c_str());
}

bool GpioLines::run(unsigned long request, void* values, const char* name) {
    if (failed_) return false;
    const int r = sys_.ioctl(fd_.get(), request, values);
    if (r >= 0) return true;
    failed_ = true;
    diagnostics_.push_back(chip_ + ": " + name + " failed during the run: " + platform::error_text(-r) +
                     "; the GPIO chip has gone (an expander unplugged or its driver unloaded?), and the ID writer "
                     "was taken as unplugged from then on");
    return false;
}

void GpioLines::drive(std::uint8_t data) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < pins_.size(); ++k)
        if (pins_[k].output() && pins_[k].high_for(data)) bits |= std::uint64_t{1} << k;
    if (bits == sent_ || failed_) return;
    gpio_v2_line_values values{};
    values.bits = bits;
    values.mask = outputs_;
    if (run(GPIO_V2_LINE_SET_VALUES_IOCTL, &values, "setting the lines (GPIO_V2_LINE_SET_VALUES_IOCTL)"))
        sent_ = bits;
}

std::uint8_t GpioLines::low_inputs() {
    gpio_v2_line_values values{};
    values.mask = inputs_;
    if (!run(GPIO_V2_LINE_GET_VALUES_IOCTL, &values, "reading the lines (GPIO_V2_LINE_GET_VALUES_IOCTL)")) return 0;
    std::uint8_t low = 0;
    for (std::size_t k = 0; k < pins_.size(); ++k)
        if (!pins_[k].output() && !(values.bits >> k & 1)) low |= pins_[k].mask;
    return low;
}

}  // namespace vx::adapters::gpio
