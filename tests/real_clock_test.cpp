// The wall clock's delays: never early, and a spin before the deadline that
// follows how late the scheduler has been waking the program.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/clock.h"
#include "platform/ports.h"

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

// A delay soon after a port access runs from the moment the access returned
// (a slow backend's access takes 100 us here); one long after it runs from
// its call. The lines are held at least as long as asked either way, two
// delays in a row as long as both.
TEST(RealClock, ADelayAfterAnAccessHoldsTheLinesAsLongAsAsked) {
    using std::chrono::steady_clock;
    const auto spin = [](std::chrono::microseconds d) {
        const auto from = steady_clock::now();
        while (steady_clock::now() - from < d) {
        }
    };
    RealClock clock;
    for (const auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(150), std::chrono::microseconds(5000)}) {
        for (const unsigned delays : {1u, 2u}) {
            for (int n = 0; n < 20; ++n) {
                clock.port_access();
                spin(std::chrono::microseconds(100));
                const auto access = steady_clock::now();
                clock.port_access_done();
                spin(gap);
                const auto call = steady_clock::now();
                for (unsigned k = 0; k < delays; ++k) clock.delay_ms(1);
                const auto end = steady_clock::now();
                ASSERT_GE(end - access, std::chrono::milliseconds(delays)) << gap.count() << " us, wait " << n;
                if (gap > std::chrono::nanoseconds(RealClock::anchor_ns)) {
                    ASSERT_GE(end - call, std::chrono::milliseconds(delays)) << gap.count() << " us, wait " << n;
                }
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

namespace vx::platform {
namespace {

// A trace is told the time each access returned, from which a delay right
// after it runs: the program's own trace never shows a wait shorter than
// the lines held, however late (preempted) the trace itself is called.
TEST(RealClock, TheTraceGetsTheTimeAnAccessReturned) {
    using std::chrono::steady_clock;
    struct Stamps final : PortObserver {
        void on_out(std::uint16_t, std::uint8_t, std::uint64_t t) override { t_us.push_back(t); }
        void on_in(std::uint16_t, std::uint8_t, std::uint64_t) override {}
        std::vector<std::uint64_t> t_us;
    };
    // After every other access (the rises here) the program is preempted
    // for 50 us before the trace is told of it.
    struct LateBackend final : PortBackend {
        std::uint8_t in(std::uint16_t) override { return 0xFF; }
        void out(std::uint16_t, std::uint8_t) override {}
    } backend;
    struct LateClock final : Clock {
        std::uint64_t now_us() override { return clock.now_us() + (done && accesses % 2 == 1 ? 50 : 0); }
        void delay_ms(unsigned ms) override { clock.delay_ms(ms); }
        void delay_until_us(std::uint64_t t) override { clock.delay_until_us(t); }
        void port_access() override {
            done = false;
            clock.port_access();
        }
        void port_access_done() override {
            clock.port_access_done();
            done = true;
            ++accesses;
        }
        std::uint64_t access_done_us() override { return clock.access_done_us(); }
        RealClock clock;
        bool done = false;
        unsigned accesses = 0;
    } clock;
    PortSpace ports(backend, clock);
    Stamps stamps;
    ports.observe(&stamps);
    for (int n = 0; n < 20; ++n) {
        ports.out(0x378, 0x08);
        ports.wait_ms(1);
        ports.out(0x378, 0x00);
        ASSERT_EQ(stamps.t_us.size(), 2u * (n + 1));
        EXPECT_GE(stamps.t_us.back() - stamps.t_us[stamps.t_us.size() - 2], 1000u) << n;
    }
}

}  // namespace
}  // namespace vx::platform
