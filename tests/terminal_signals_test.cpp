// The signals the terminal front end watches, and the clock's waits under
// them: a signal sets a flag and wakes a key wait, never shortens a delay.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/clock.h"
#include "platform/terminal/signals.h"

namespace vx::platform::term {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST(SignalWatch, QuitSignalsSetTheFlagAndWake) {
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SignalWatch watch;
        std::string error;
        ASSERT_TRUE(watch.install(error)) << error;
        EXPECT_FALSE(watch.quit_requested());
        EXPECT_FALSE(readable(watch.wake_fd()));
        std::raise(s);
        EXPECT_TRUE(watch.quit_requested()) << "signal " << s;
        EXPECT_FALSE(watch.take_resize());
        EXPECT_TRUE(readable(watch.wake_fd()));
        watch.drain();
        EXPECT_FALSE(readable(watch.wake_fd()));
        EXPECT_TRUE(watch.quit_requested());  // the flag stays until the end
    }
}

TEST(SignalWatch, ResizeIsTakenOnceForARunOfChanges) {
    SignalWatch watch;
    std::string error;
    ASSERT_TRUE(watch.install(error)) << error;
    std::raise(SIGWINCH);
    std::raise(SIGWINCH);
    EXPECT_TRUE(readable(watch.wake_fd()));
    EXPECT_TRUE(watch.take_resize());
    EXPECT_FALSE(watch.take_resize());
    EXPECT_FALSE(watch.quit_requested());
}

std::atomic<int> caught{0};
extern "C" void count_signal(int) { ++caught; }

TEST(SignalWatch, PutsThePreviousHandlersBack) {
    struct sigaction own {};
    own.sa_handler = count_signal;
    sigemptyset(&own.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGTERM, &own, &saved), 0);
    {
        SignalWatch watch;
        std::string error;
        ASSERT_TRUE(watch.install(error)) << error;
        std::raise(SIGTERM);
        EXPECT_EQ(caught, 0);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(caught, 1);
    sigaction(SIGTERM, &saved, nullptr);
}

// nohup, or a shell's background job: the program respects it.
TEST(SignalWatch, AnIgnoredSignalStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &saved), 0);
    {
        SignalWatch watch;
        std::string error;
        ASSERT_TRUE(watch.install(error)) << error;
        std::raise(SIGHUP);
        EXPECT_FALSE(watch.quit_requested());
        std::raise(SIGTERM);
        EXPECT_TRUE(watch.quit_requested());
    }
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &saved, nullptr);
}

TEST(SignalWatch, OnlyOneAtATime) {
    SignalWatch first, second;
    std::string error;
    ASSERT_TRUE(first.install(error)) << error;
    EXPECT_FALSE(second.install(error));
    EXPECT_FALSE(error.empty());
}

// Signals keep coming to the thread while it waits; the wait still lasts at
// least as long as asked (a slow machine only makes it longer).
TEST(SignalWatch, RealDelayIsNotShortenedBySignals) {
    SignalWatch watch;
    std::string error;
    ASSERT_TRUE(watch.install(error)) << error;
    RealClock clock;
    const pthread_t waiter = pthread_self();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done) {
            pthread_kill(waiter, SIGWINCH);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    pollfd first{watch.wake_fd(), POLLIN, 0};
    while (poll(&first, 1, -1) != 1) {  // until they have begun
    }
    for (const unsigned ms : {1u, 10u, 40u}) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t start_us = clock.now_us();
        clock.delay_ms(ms);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(ms)) << ms << " ms";
        EXPECT_GE(clock.now_us() - start_us, ms * 1000u) << ms << " ms";
    }
    done = true;
    sender.join();
}

}  // namespace
}  // namespace vx::platform::term
