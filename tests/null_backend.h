// For tests: an I/O space with nothing in it: every read gives 0xFF, writes vanish.
#pragma once
#include "platform/ports.h"

namespace vx::platform {

class NullBackend final : public PortBackend {
public:
    std::uint8_t in(std::uint16_t) override { return 0xFF; }
    void out(std::uint16_t, std::uint8_t) override {}
};

}  // namespace vx::platform
