// Time as the system sees it: millisecond delays that never return early and a
// microsecond time stamp for traces and the simulated hardware.
#pragma once
#include <cstdint>

namespace vx::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since the clock was made.
    virtual std::uint64_t now_us() = 0;
    virtual void delay_ms(unsigned ms) = 0;
    // Returns at now_us() == t_us or later; at once when that has passed.
    virtual void delay_until_us(std::uint64_t t_us) = 0;
    // Called once for every port access. An ISA bus cycle takes about 1 us;
    // an access answered faster is stretched to that, so that a poll of N
    // status reads spans at least N microseconds on every backend.
    virtual void port_access() = 0;
};

// The wall clock. A delay sleeps to an absolute deadline (going back to sleep
// after an interruption) and spins the last stretch, so it neither burns a
// core nor wakes late by a scheduler tick.
class RealClock final : public Clock {
public:
    RealClock();
    std::uint64_t now_us() override;
    void delay_ms(unsigned ms) override;
    void delay_until_us(std::uint64_t t_us) override;
    void port_access() override;

private:
    void sleep_until_ns(std::uint64_t deadline);
    std::uint64_t start_ns_;
    std::uint64_t last_access_ns_ = 0;
};

// Simulated time: delays advance it at once, every port access costs 1 us.
class VirtualClock final : public Clock {
public:
    std::uint64_t now_us() override { return now_us_; }
    void delay_ms(unsigned ms) override { now_us_ += std::uint64_t{ms} * 1000; }
    void delay_until_us(std::uint64_t t_us) override {
        if (t_us > now_us_) now_us_ = t_us;
    }
    void port_access() override { now_us_ += 1; }
    void advance_us(std::uint64_t us) { now_us_ += us; }

private:
    std::uint64_t now_us_ = 0;
};

}  // namespace vx::platform
