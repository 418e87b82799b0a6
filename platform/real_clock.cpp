#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>

#include "platform/clock.h"

namespace vx::platform {
namespace {

std::uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

// The kernel may defer a sleeper's timer by the thread's timer slack (50 us
// unless set) to batch wake-ups; a delay wants its own moment. The slack
// belongs to the thread, so each thread that waits sets it once.
void tight_timer_slack() {
    thread_local const bool set = [] {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        return true;
    }();
    (void)set;
}

}  // namespace

void WakeLateness::add(std::uint64_t late_ns) {
    late_[seen_++ % window] = late_ns;
    if (seen_ < window / 4 || seen_ % 8 != 0) return;
    std::array<std::uint64_t, window> sorted = late_;
    const std::size_t n = std::min(seen_, window);
    std::nth_element(sorted.begin(), sorted.begin() + outliers, sorted.begin() + n, std::greater<>());
    spin_ns_ = std::min(sorted[outliers] + margin_ns, longest_spin_ns);
}

RealClock::RealClock() : start_ns_(monotonic_ns()) {}

std::uint64_t RealClock::now_us() { return (monotonic_ns() - start_ns_) / 1000; }

void RealClock::delay_ms(unsigned ms) { sleep_after_lines_ns(std::uint64_t{ms} * 1'000'000u); }
void RealClock::delay_us(unsigned us) { sleep_after_lines_ns(std::uint64_t{us} * 1000u); }

void RealClock::sleep_after_lines_ns(std::uint64_t ns) {
    const std::uint64_t now = monotonic_ns();
    const std::uint64_t from = now - lines_set_ns_ < anchor_ns ? lines_set_ns_ : now;
    sleep_until_ns(from + ns);
}

void RealClock::delay_until_us(std::uint64_t t_us) { sleep_until_ns(start_ns_ + t_us * 1000); }

void RealClock::sleep_until_ns(std::uint64_t deadline) {
    tight_timer_slack();
    const std::uint64_t spin = lateness_.spin_ns();
    if (deadline > monotonic_ns() + spin) {
        const std::uint64_t wake = deadline - spin;
        timespec ts{static_cast<time_t>(wake / 1'000'000'000u), static_cast<long>(wake % 1'000'000'000u)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        const std::uint64_t woke = monotonic_ns();
        lateness_.add(woke > wake ? woke - wake : 0);
    }
    while (monotonic_ns() < deadline) {
    }
}

void RealClock::port_access() {
    std::uint64_t now = monotonic_ns();
    while (now < last_access_ns_ + 1000) now = monotonic_ns();
    last_access_ns_ = now;
}

void RealClock::port_access_done() { lines_set_ns_ = monotonic_ns(); }

}  // namespace vx::platform
