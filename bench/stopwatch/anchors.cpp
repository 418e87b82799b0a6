#include "bench/stopwatch/anchors.h"

#include <sys/resource.h>
#include <unistd.h>

#include <ctime>

#include "bench/stopwatch/child.h"

namespace bench {
namespace {

double thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <typename Wait>
Loop timed(int n, Wait wait) {
    const double w0 = monotonic_s(), c0 = thread_cpu();
    for (int k = 0; k < n; ++k) wait();
    const double wall = monotonic_s() - w0;
    return {wall / (n * 1e-3), (thread_cpu() - c0) / wall};
}

}  // namespace

Loop usleep_loop(int n) {
    return timed(n, [] { ::usleep(1000); });
}

Loop sleep_then_spin_loop(int n) {
    return timed(n, [] {
        const double deadline = monotonic_s() + 1e-3;
        const double wake = deadline - 100e-6;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const long long wake_ns = static_cast<long long>(wake * 1e9);
        ts.tv_sec = static_cast<time_t>(wake_ns / 1000000000LL);
        ts.tv_nsec = static_cast<long>(wake_ns % 1000000000LL);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        while (monotonic_s() < deadline) {
        }
    });
}

}  // namespace bench
