#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace vx::platform {
namespace {

std::uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

// The scheduler may wake a sleeper this late; the rest of a wait is spun.
constexpr std::uint64_t spin_ns = 200'000;

}  // namespace

RealClock::RealClock() : start_ns_(monotonic_ns()) {}

std::uint64_t RealClock::now_us() { return (monotonic_ns() - start_ns_) / 1000; }

void RealClock::delay_ms(unsigned ms) { sleep_until_ns(monotonic_ns() + std::uint64_t{ms} * 1'000'000u); }

void RealClock::delay_until_us(std::uint64_t t_us) { sleep_until_ns(start_ns_ + t_us * 1000); }

void RealClock::sleep_until_ns(std::uint64_t deadline) {
    if (deadline > monotonic_ns() + spin_ns) {
        const std::uint64_t wake = deadline - spin_ns;
        timespec ts{static_cast<time_t>(wake / 1'000'000'000u), static_cast<long>(wake % 1'000'000'000u)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (monotonic_ns() < deadline) {
    }
}

void RealClock::port_access() {
    std::uint64_t now = monotonic_ns();
    while (now < last_access_ns_ + 1000) now = monotonic_ns();
    last_access_ns_ = now;
}

}  // namespace vx::platform
