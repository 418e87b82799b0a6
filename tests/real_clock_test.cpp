// The wall clock's delays: never early, and a spin before the deadline that
// follows how late the scheduler has been waking the program.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace vx::platform {
namespace {

TEST(RealClock, ADelayNeverEndsEarly) {
    RealClock clock;
    // Enough waits of each length for the spin to have left its first value.
    for (const unsigned ms : {0u, 1u, 2u, 7u}) {
        for (int n = 0; n < 40; ++n) {
            const auto before = std::chrono::steady_clock::now();
            clock.delay_ms(ms);
            ASSERT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(ms)) << ms << " ms, wait " << n;
        }
    }
}

// A delay soon after a port access runs from the access; one long after it
// runs from its call. The lines are held at least as long as asked either way.
TEST(RealClock, ADelayAfterAnAccessHoldsTheLinesAsLongAsAsked) {
    using std::chrono::steady_clock;
    RealClock clock;
    for (const auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(150), std::chrono::microseconds(5000)}) {
        for (int n = 0; n < 20; ++n) {
            clock.port_access();
            clock.port_access_done();
            const auto access = steady_clock::now();
            while (steady_clock::now() - access < gap) {
            }
            const auto call = steady_clock::now();
            clock.delay_ms(1);
            const auto end = steady_clock::now();
            ASSERT_GE(end - access, std::chrono::milliseconds(1)) << gap.count() << " us, wait " << n;
            if (gap > std::chrono::nanoseconds(RealClock::anchor_ns)) {
                ASSERT_GE(end - call, std::chrono::milliseconds(1)) << gap.count() << " us, wait " << n;
            }
        }
    }
}

TEST(RealClock, ADelayUntilATimeEndsAtItOrAfter) {
    RealClock clock;
    for (int n = 0; n < 40; ++n) {
        const std::uint64_t target = clock.now_us() + 1000 + 37 * static_cast<unsigned>(n);
        clock.delay_until_us(target);
        ASSERT_GE(clock.now_us(), target) << n;
    }
    const std::uint64_t past = clock.now_us();
    clock.delay_until_us(past / 2);
    EXPECT_GE(clock.now_us(), past);
}

using ns = std::uint64_t;
constexpr ns us = 1000;

struct LatenessCase {
    const char* name;
    std::vector<ns> wake_ups;  // lateness of each, in order
    ns spin;
};

std::vector<ns> times(std::size_t n, ns late) { return std::vector<ns>(n, late); }
std::vector<ns> operator+(std::vector<ns> a, const std::vector<ns>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Lateness : public ::testing::TestWithParam<LatenessCase> {};

TEST_P(Lateness, TheSpinFollowsAHighPercentile) {
    WakeLateness w;
    for (const ns late : GetParam().wake_ups) w.add(late);
    EXPECT_EQ(w.spin_ns(), GetParam().spin);
}

constexpr std::size_t window = WakeLateness::window, outliers = WakeLateness::outliers;
constexpr ns margin = WakeLateness::margin_ns;

INSTANTIATE_TEST_SUITE_P(
    Cases, Lateness,
    ::testing::Values(
        LatenessCase{"NothingSeenYet", {}, WakeLateness::first_spin_ns},
        LatenessCase{"TooFewToJudge", times(window / 4 - 1, 10 * us), WakeLateness::first_spin_ns},
        LatenessCase{"QuietWakeUps", times(window, 10 * us), 10 * us + margin},
        // A few late ones in the window are let go; one more is followed.
        LatenessCase{"OutliersLetGo", times(window - outliers, 10 * us) + times(outliers, 5'000 * us),
                     10 * us + margin},
        LatenessCase{"OneOutlierTooMany",
                     times(window - outliers - 1, 10 * us) + times(outliers + 1, 150 * us), 150 * us + margin},
        LatenessCase{"SteadyLateness", times(window, 80 * us), 80 * us + margin},
        LatenessCase{"PreemptedAlways", times(window, 3'000 * us), WakeLateness::longest_spin_ns},
        // Busy spells pass: the window forgets them.
        LatenessCase{"QuietAgain", times(window, 150 * us) + times(window, 12 * us), 12 * us + margin}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::platform
