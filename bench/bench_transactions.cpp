// Times an F1 write and an F4 read on the simulated ID writer, run by hand:
//   build/bench_transactions [real|virtual] [full]
// On the real clock each transaction should take no more than 1.01 times the
// sum of its waits and use little of a core; on the virtual clock the CPU
// time of the pair is what the simulation costs.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "sim/sim_adapter.h"
#include "vxprog/idwriter.h"

namespace {

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Stamp {
    double wall, cpu;
    std::string status_line;
};

// The ready polls: the stretches with CS high in which SK never rises.
class PollTimer final : public vx::platform::PortObserver {
public:
    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t) override {
        if (port != vx::idwriter::bases[0]) return;
        const double now = seconds(CLOCK_MONOTONIC);
        const bool cs = value & vx::idwriter::cs, sk = value & vx::idwriter::sk;
        if (cs && !cs_) {
            start_ = now;
            clocked_ = false;
        }
        if (sk && !sk_) clocked_ = true;
        if (!cs && cs_ && !clocked_) total += now - start_;
        cs_ = cs;
        sk_ = sk;
    }
    void on_in(std::uint16_t, std::uint8_t, std::uint64_t) override {}
    double total = 0;

private:
    double start_ = 0;
    bool cs_ = false, sk_ = false, clocked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace vx::platform;
    bool virtual_clock = false, full = false;
    for (int a = 1; a < argc; ++a) {
        virtual_clock |= std::strcmp(argv[a], "virtual") == 0;
        full |= std::strcmp(argv[a], "full") == 0;
    }
    RealClock real;
    VirtualClock simulated;
    Clock& clock = virtual_clock ? static_cast<Clock&>(simulated) : real;
    std::string error;
    auto backend = vx::sim::SimAdapter::create({}, {{0x378, vx::sim::SimDevice::adapter}}, clock, error);
    if (!backend) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 2;
    }
    HeadlessFrontEnd front(false);
    std::vector<Stamp> stamps;
    front.at_wait = [&](const CellScreen& screen) {
        Stamp s{seconds(CLOCK_MONOTONIC), seconds(CLOCK_PROCESS_CPUTIME_ID), {}};
        for (int x = 1; x <= 60; ++x) s.status_line += static_cast<char>(screen.at(x, 20).ch);
        stamps.push_back(s);
    };
    // F1, close its message, F4, close its message; then input ends.
    for (const Key k : {Key{0, 59}, Key{13, 0}, Key{0, 62}, Key{13, 0}}) front.push(k);
    Machine machine(front, *backend, clock);
    machine.settings.verify_full = full;
    PollTimer polls;
    machine.ports.observe(&polls);
    const std::uint64_t v0 = clock.now_us();
    run_system(machine, vx::main);
    if (stamps.size() < 5) {
        std::fprintf(stderr, "bench: the program stopped early\n");
        return 1;
    }
    // Waits: F1 = lock check 210 + write 3220 + read-back 104; F4 = 210 + 3231.
    // A full verify adds one full read's waits to the write.
    const double write_waits = 0.210 + 3.220 + 0.104 + (full ? 3.231 : 0.0), read_waits = 0.210 + 3.231;
    const Stamp w0 = stamps[0], w1 = stamps[1], r0 = stamps[2], r1 = stamps[3];
    std::printf("clock: %s, verify: %s\n", virtual_clock ? "virtual" : "real", full ? "full" : "checksum");
    std::printf("F1 write: %.4f s wall (waits %.3f s + polls %.4f s, ratio %.4f), %.4f s CPU (%.1f%% of a core)\n",
                w1.wall - w0.wall, write_waits, polls.total, (w1.wall - w0.wall) / (write_waits + polls.total),
                w1.cpu - w0.cpu,
                100.0 * (w1.cpu - w0.cpu) / (w1.wall - w0.wall));
    std::printf("F4 read:  %.4f s wall (waits %.3f s, ratio %.4f), %.4f s CPU (%.1f%% of a core)\n", r1.wall - r0.wall,
                read_waits, (r1.wall - r0.wall) / read_waits, r1.cpu - r0.cpu,
                100.0 * (r1.cpu - r0.cpu) / (r1.wall - r0.wall));
    std::printf("F1 + F4 CPU: %.2f ms; simulated time %.3f s\n", 1000.0 * ((w1.cpu - w0.cpu) + (r1.cpu - r0.cpu)),
                double(clock.now_us() - v0) * 1e-6);
    std::printf("F1 said: %s\nF4 said: %s\n", w1.status_line.c_str(), r1.status_line.c_str());
    return 0;
}
