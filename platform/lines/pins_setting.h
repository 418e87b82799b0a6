// VXPROG_PINS as a setting of an adapter's row: the same variable and
// syntax for every adapter with pins, parsed into the row's own config.
#pragma once
#include <optional>
#include <string>

#include "platform/adapter.h"
#include "platform/lines/pin_map.h"

namespace vx::platform {

template <typename Config>
std::optional<std::string> parse_pins_setting(const std::string& value, Config& config) {
    if (auto why = parse_pin_map(value, config.pins)) return bad_value("VXPROG_PINS", value, *why);
    return std::nullopt;
}

// Config has a PinMap named pins. Refused with an adapter that has no pins.
template <typename Config>
SettingOf<Config> pins_setting(const char* default_text) {
    return {.name = "VXPROG_PINS",
            .meaning = "the pins of the ID writer's lines, NAME=PIN,...",
            .default_text = default_text,
            .parse = parse_pins_setting<Config>,
            .only_for_its_adapters = true};
}

}  // namespace vx::platform
