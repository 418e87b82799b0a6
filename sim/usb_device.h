// What the suite's models of USB devices share: a control request as its
// setup packet gives it, the outcome of a transfer on the model's clock,
// and a string descriptor in UTF-16LE.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vx::sim {

struct UsbSetup {
    std::uint8_t request_type, request;
    std::uint16_t value, index, length;
};

struct UsbTransfer {
    std::uint64_t done_us = 0;
    int status = 0;                   // 0, or -1 stalled, -2 timed out, -3 gone
    std::vector<std::uint8_t> data;   // what an IN transfer brought
    std::size_t accepted = 0;         // what an OUT transfer delivered
};

// The string descriptor of an ASCII text.
std::vector<std::uint8_t> usb_string_descriptor(const std::string& text);

}  // namespace vx::sim
