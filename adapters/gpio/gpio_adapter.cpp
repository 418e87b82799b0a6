// VXPROG_ADAPTER=gpio: the ID writer on a GPIO header, through the kernel's
// GPIO character device.
#include "platform/adapter.h"
#include "adapters/gpio/gpio_open.h"
#include "platform/lines/pins_setting.h"

namespace vx::platform::gpio {
namespace {

std::optional<std::string> parse_chip(const std::string& value, AdapterConfig& config) {
    if (value.empty() || value.size() >= 256 || value.find_first_of("\n\t") != std::string::npos)
        return bad_value("VXPROG_GPIOCHIP", value, "give a chip's path (/dev/gpiochip0) or its label (gpioinfo lists both)");
    static_cast<GpioConfig&>(config).chip = value;
    return std::nullopt;
}

std::unique_ptr<AdapterConfig> make_config() {
    auto config = std::make_unique<GpioConfig>();
    config->pins = default_gpio_pins();
    return config;
}

std::unique_ptr<PortBackend> open(const AdapterConfig& config, AdapterContext& context, std::string& error) {
    return open_gpio(static_cast<const GpioConfig&>(config), context.sys, error);
}

const AdapterRow row{
    "gpio",
    "the ID writer on a GPIO header (Linux GPIO character device)",
    50,
    {
        pins_setting<GpioConfig>(default_gpio_pins_text),
        {"VXPROG_GPIOCHIP", "gpio only: the GPIO chip, by path or label", "the one chip that has every line name", 103,
         parse_chip, true},
    },
    make_config,
    nullptr,
    open,
};
const AdapterRegistration registration{row};

}  // namespace

const AdapterRow& gpio_row() { return row; }
}  // namespace vx::platform::gpio
