// VXPROG_PINS as a setting of an adapter's row: the same variable and
// syntax for every adapter with pins, parsed into the row's own config.
// An adapter with a clip wiring names its default clip map in its config
// (clip_pins_text), which VXPROG_PINS=clip takes; with it comes
// VXPROG_CLIP_WAIT_US, the clip's pace.
#pragma once
#include <optional>
#include <string>

#include "platform/adapter.h"
#include "platform/lines/chip_timing.h"
#include "platform/lines/pin_map.h"
#include "platform/text/parse.h"

namespace vx::platform {

template <typename Config>
std::optional<std::string> parse_pins_setting(const std::string& value, Config& config) {
    if (value == "clip") {
        // An adapter without a clip map of its own takes the word, so that
        // the one variable suits every row; its open refuses it.
        if constexpr (requires { Config::clip_pins_text; })
            (void)parse_pin_map(Config::clip_pins_text, config.pins);
        else
            config.pins = PinMap{{}, true};
        return std::nullopt;
    }
    if (auto why = parse_pin_map(value, config.pins)) return bad_value("VXPROG_PINS", value, *why);
    return std::nullopt;
}

// Config has a PinMap named pins. Refused with an adapter that has no pins.
template <typename Config>
SettingOf<Config> pins_setting(const char* default_text) {
    return {.name = "VXPROG_PINS",
            .meaning = "the pins of the ID writer's lines, NAME=PIN,...; or of a clip on the chip, CS, SK, DI and DO "
                       "alone (clip: the adapter's clip map)",
            .default_text = default_text,
            .parse = parse_pins_setting<Config>,
            .only_for_its_adapters = true,
            .pairs = true};
}

template <typename Config>
std::optional<std::string> parse_clip_wait(const std::string& value, Config& config) {
    const std::string valid = "give whole microseconds from " + std::to_string(chip_timing::clip_wait_us) + " (the " +
                              "slowest 93C46's DO output delay) to " + std::to_string(chip_timing::clip_wait_most_us);
    unsigned long long us = 0;
    if (!parse_unsigned(value, 10, chip_timing::clip_wait_most_us, us) || us < chip_timing::clip_wait_us)
        return bad_value("VXPROG_CLIP_WAIT_US", value, valid);
    config.clip_wait_us = static_cast<unsigned>(us);
    return std::nullopt;
}

// Config has an optional<unsigned> clip_wait_us.
template <typename Config>
SettingOf<Config> clip_wait_setting() {
    return {.name = "VXPROG_CLIP_WAIT_US",
            .meaning = "with a clip map in VXPROG_PINS: each 1 ms wait of the ID writer's becomes this many microseconds (50 ms: 50 "
                       "of them); more for long wires",
            .default_text = "2, the slowest 93C46's DO output delay",
            .parse = parse_clip_wait<Config>,
            .only_for_its_adapters = true};
}

}  // namespace vx::platform
