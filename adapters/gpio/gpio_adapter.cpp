// VXPROG_ADAPTER=gpio: the ID writer on a GPIO header, through the kernel's
// GPIO character device.
#include "platform/adapter.h"
#include "adapters/gpio/gpio_open.h"
#include "platform/lines/pins_setting.h"

namespace vx::adapters::gpio {
namespace {

std::optional<std::string> parse_chip(const std::string& value, GpioConfig& config) {
    if (value.empty() || value.size() >= 256 || value.find_first_of("\n\t") != std::string::npos)
        return platform::bad_value("VXPROG_GPIOCHIP", value, "give a chip's path (/dev/gpiochip0) or its label (gpioinfo lists both)");
    config.chip = value;
    return std::nullopt;
}

std::unique_ptr<platform::PortBackend> open(const GpioConfig& config, platform::AdapterContext& context,
                                            std::string& error) {
    return open_gpio(config, context.sys, context.clock, error);
}

std::vector<std::string> survey(const GpioConfig& config, platform::AdapterContext& context) {
    return survey_gpio(config, context.sys);
}

const platform::Adapter<GpioConfig> adapter{
    .name = "gpio",
    .description = "the ID writer on a GPIO header (Linux GPIO character device)",
    .order = 50,
    .settings =
        {
            platform::pins_setting<GpioConfig>(default_gpio_pins_text),
            // Before the chip, as the FTDI row has it after its own.
            platform::clip_wait_setting<GpioConfig>(),
            {.name = "VXPROG_GPIOCHIP",
             .meaning = "the GPIO chip, by path or label",
             .default_text = "the one chip that has every line name",
             .parse = parse_chip,
             .only_for_its_adapters = true,
             .key = "chip"},
        },
    .defaults = [] { return GpioConfig{.pins = default_gpio_pins(), .chip = {}, .clip_wait_us = {}}; },
    .open = open,
    .survey = survey,
};
const platform::AdapterRegistration registration{adapter};

}  // namespace

const platform::Adapter<GpioConfig>& gpio_adapter() { return adapter; }
}  // namespace vx::adapters::gpio
