// The time at a model's pins: where the model stands when it changes them,
// moved on by the model alone. Whatever sits on the pins reads its time
// here.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace vx::sim {

class PinsClock final : public platform::Clock {
public:
    std::uint64_t now_us() override { return t_; }
    void delay_ms(unsigned ms) override { t_ += std::uint64_t{ms} * 1000; }
    void delay_until_us(std::uint64_t t) override { t_ = t > t_ ? t : t_; }
    void port_access() override {}
    std::uint64_t t_ = 0;
};

}  // namespace vx::sim
