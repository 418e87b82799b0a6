// How the opening or listing of a USB device went, for the adapters on a
// USB library: what kind of failure, in the library's own words.
#pragma once
#include <string>

namespace vx::platform {

enum class DeviceFailure { none, not_found, permission, busy, other };

struct DeviceResult {
    DeviceFailure failure = DeviceFailure::none;
    std::string text;  // the library's words for it
    explicit operator bool() const { return failure == DeviceFailure::none; }
};

}  // namespace vx::platform
