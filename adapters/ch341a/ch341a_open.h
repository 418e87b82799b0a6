// Finding the CH341A board and opening it: by bus and device, or the one
// board on the USB buses in its programmer mode (1a86:5512); the same chip
// in its serial mode and the CH340 are refused by name. Then its D lines
// are set (every output low, D0 first), its wait is checked against the
// host's clock, and a clip's DO is checked for its pull-up.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_delay.h"
#include "adapters/ch341a/ch341a_link.h"
#include "platform/adapter.h"
#include "platform/lines/pin_map.h"
#include "platform/ports.h"

namespace vx::adapters::ch341a {

struct Ch341aConfig {
    platform::PinMap pins;
    int bus = 0, address = 0;  // VXPROG_CH341A: d:BUS/DEV; 0: the one board
    // VXPROG_CLIP_WAIT_US: a clip's pace; unset: the chip's own.
    std::optional<unsigned> clip_wait_us;
    // VXPROG_PINS=clip, and the default: the 93C46's pins as a 93Cxx
    // adapter board or a lead puts them in the 25xx socket (CS on pin 1,
    // SK on pin 6, DI on pin 5, DO on pin 2).
    static constexpr const char* clip_pins_text = "CS=0,SK=3,DI=5,DO=7";
};

platform::PinMap default_ch341a_pins();

std::optional<std::string> parse_device(const std::string& value, Ch341aConfig& config);

// The port face with the board's lines at 0x378. nullptr with error set
// when the settings cannot work (a pin the stream cannot drive, a board in
// another mode, two boards); a board that is missing, forbidden or busy,
// one whose wait cannot be trusted, or a clip whose DO has no pull-up,
// leaves the port answering nothing and says why. checked, when given,
// gets what the check of the wait found.
std::unique_ptr<platform::PortBackend> open_ch341a(const Ch341aConfig& config, std::unique_ptr<Link> link,
                                                   platform::Clock& clock, std::string& error,
                                                   DelayFinding* checked = nullptr);

// Each board on the USB buses, one line each, none of them opened.
std::vector<std::string> survey_ch341a(Link& link);

}  // namespace vx::adapters::ch341a
