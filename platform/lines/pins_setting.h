// VXPROG_PINS as a setting of an adapter's row: the same variable and
// syntax for every adapter with pins, parsed into the row's own config.
#pragma once
#include <optional>
#include <string>

#include "platform/adapter.h"
#include "platform/lines/pin_map.h"

namespace vx::platform {

template <typename Config>
std::optional<std::string> parse_pins_setting(const std::string& value, AdapterConfig& config) {
    if (auto why = parse_pin_map(value, static_cast<Config&>(config).pins)) return bad_value("VXPROG_PINS", value, *why);
    return std::nullopt;
}

// Config has a PinMap named pins. Refused with an adapter that has no pins.
template <typename Config>
Setting pins_setting(const char* default_text) {
    return {"VXPROG_PINS", "ftdi and gpio: the pins of the ID writer's lines, NAME=PIN,...", default_text, 100,
            parse_pins_setting<Config>, true};
}

}  // namespace vx::platform
