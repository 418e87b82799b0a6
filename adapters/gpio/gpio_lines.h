// The ID writer's lines on lines of a GPIO chip, requested through the
// kernel's GPIO character device (uAPI v2). The request belongs to this
// object: destroying it closes the request's descriptor, which gives the
// lines back to the kernel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lines/line_driver.h"
#include "platform/lines/pin_map.h"
#include "platform/sys/sys.h"

namespace vx::adapters::gpio {

class GpioLines final : public platform::LineDriver {
public:
    // request_fd: the lines of pins, in that order, requested with every
    // output low.
    GpioLines(platform::Sys& sys, std::string chip, int request_fd, std::vector<platform::PinAssignment> pins);
    ~GpioLines() override;
    GpioLines(const GpioLines&) = delete;
    GpioLines& operator=(const GpioLines&) = delete;

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;
    std::vector<std::string> diagnostics() const override { return diagnostics_; }
    std::string device() const override { return chip_; }

private:
    bool run(unsigned long request, void* values, const char* name);

    platform::Sys& sys_;
    std::string chip_;
    platform::SysFd fd_;
    std::vector<platform::PinAssignment> pins_;
    std::uint64_t outputs_ = 0, inputs_ = 0;  // masks over the request's lines
    std::uint64_t sent_ = 0;                  // the output levels the lines hold
    bool failed_ = false;
    std::vector<std::string> diagnostics_;
};

}  // namespace vx::adapters::gpio
