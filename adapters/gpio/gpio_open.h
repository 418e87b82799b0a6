// Finding the GPIO chip that carries the ID writer's lines and requesting
// them: by the chip's path or label, or, without one, the one chip that has
// every line name of the pin map.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/lines/pin_map.h"
#include "platform/ports.h"
#include "platform/sys/sys.h"

namespace vx::adapters::gpio {

struct GpioConfig {
    platform::PinMap pins;
    std::string chip;  // VXPROG_GPIOCHIP: a path (/dev/gpiochip0) or a label; empty: found by the line names
    // VXPROG_CLIP_WAIT_US: a clip's pace; unset: the chip's own.
    std::optional<unsigned> clip_wait_us;
    // VXPROG_PINS=clip: the lines the ID writer's map gives CS, SK, DI and
    // DO, on the chip's own pins.
    static constexpr const char* clip_pins_text = "CS=GPIO22,SK=GPIO23,DI=GPIO17,DO=GPIO25";
};

// The adapter table's row of the GPIO header.
const platform::Adapter<GpioConfig>& gpio_adapter();

// The 40-pin header's line names, clear of the I2C, SPI and UART pins.
platform::PinMap default_gpio_pins();
extern const char* const default_gpio_pins_text;

// The port face with the requested lines at 0x378. nullptr with error set
// when the settings cannot work with the chips there are (two chips fit,
// offsets without a chip, a pin the chip lacks, a kernel without uAPI v2);
// a chip that is missing, forbidden or busy, or a clip whose DO has no
// pull-up, leaves the port answering nothing and says why in the face's
// diagnostics. clock: the one the clip's pace is held on.
std::unique_ptr<platform::PortBackend> open_gpio(const GpioConfig& config, platform::Sys& sys, platform::Clock& clock,
                                                 std::string& error);

// Each GPIO chip, one line each, without requesting a line: its path, label
// and number of lines, whether it carries the pin map's line names, and
// whether this user can open it.
std::vector<std::string> survey_gpio(const GpioConfig& config, platform::Sys& sys);

}  // namespace vx::adapters::gpio
