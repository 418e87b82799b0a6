#include "sim/usb_device.h"

namespace vx::sim {

std::vector<std::uint8_t> usb_string_descriptor(const std::string& text) {
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (char ch : text) {
        d.push_back(static_cast<std::uint8_t>(ch));
        d.push_back(0);
    }
    return d;
}

}  // namespace vx::sim
