// Time as the system sees it: millisecond delays that never return early and a
// microsecond time stamp for traces and the simulated hardware.
#pragma once
#include <array>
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
    // A wait of us microseconds that never returns early. now_us() counts
    // whole microseconds, so the deadline is taken one later.
    virtual void delay_us(unsigned us) { delay_until_us(now_us() + us + 1); }
    // Called once for every port access. An ISA bus cycle takes about 1 us;
    // an access answered faster is stretched to that, so that a poll of N
    // status reads spans at least N microseconds on every backend.
    virtual void port_access() = 0;
    // Called when a port access has returned; a delay soon after it runs
    // from here.
    virtual void port_access_done() {}
    // When the last port access returned: the time a trace gives it, so
    // that a delay that runs from the access is never shorter in the trace
    // than at the lines, however late the trace is called.
    virtual std::uint64_t access_done_us() { return now_us(); }
};

// How late the scheduler wakes a sleeper, from the wake-ups seen: the
// stretch before a deadline that a delay spins instead of sleeping. With a
// timer slack of 1 ns the lateness of a wake-up varies by a few
// microseconds only, so a spin to about its 88th percentile plus a margin
// lets few waits end late, and those by little, and costs little of a core.
class WakeLateness {
public:
    // Before enough wake-ups have been seen.
    static constexpr std::uint64_t first_spin_ns = 200'000;
    // Lateness beyond this is a preemption, not the timer: spinning longer
    // would only burn the core for it.
    static constexpr std::uint64_t longest_spin_ns = 200'000;
    static constexpr std::uint64_t margin_ns = 5'000;
    // Of the last 64 wake-ups, the latest 7 are let go late.
    static constexpr std::size_t window = 64, outliers = 7;

    void add(std::uint64_t late_ns);
    std::uint64_t spin_ns() const { return spin_ns_; }

private:
    std::array<std::uint64_t, window> late_{};
    std::size_t seen_ = 0;
    std::uint64_t spin_ns_ = first_spin_ns;
};

// The wall clock. A delay sleeps to an absolute deadline less the expected
// lateness of the wake-up (going back to sleep after an interruption) and
// spins the rest, so it neither burns a core nor wakes late by a scheduler
// tick, and never returns early.
//
// A delay holds the lines as the last port access left them, so when that
// access returned a moment ago the delay runs from there: what the program
// did in between (the trace, its own bookkeeping) is then part of the wait
// at the lines instead of being added to it. A delay long after any access
// (after a key, or after another delay) runs from its call.
class RealClock final : public Clock {
public:
    RealClock();
    std::uint64_t now_us() override;
    void delay_ms(unsigned ms) override;
    void delay_until_us(std::uint64_t t_us) override;
    void delay_us(unsigned us) override;
    void port_access() override;
    void port_access_done() override;
    std::uint64_t access_done_us() override {
        return lines_set_ns_ ? (lines_set_ns_ - start_ns_) / 1000 : now_us();
    }

    static constexpr std::uint64_t anchor_ns = 200'000;

private:
    void sleep_until_ns(std::uint64_t deadline);
    void sleep_after_lines_ns(std::uint64_t ns);
    std::uint64_t start_ns_;
    std::uint64_t last_access_ns_ = 0;
    // When the last port access returned.
    std::uint64_t lines_set_ns_ = 0;
    WakeLateness lateness_;
};

// Simulated time: delays advance it at once, every port access costs 1 us.
class VirtualClock final : public Clock {
public:
    std::uint64_t now_us() override { return now_us_; }
    void delay_ms(unsigned ms) override { now_us_ += std::uint64_t{ms} * 1000; }
    void delay_us(unsigned us) override { now_us_ += us; }
    void delay_until_us(std::uint64_t t_us) override {
        if (t_us > now_us_) now_us_ = t_us;
    }
    void port_access() override { now_us_ += 1; }
    void advance_us(std::uint64_t us) { now_us_ += us; }

private:
    std::uint64_t now_us_ = 0;
};

}  // namespace vx::platform
