// Times the exchanges with the pager on the simulated ID writer, run by hand:
//   build/bench_transactions [runs=N] [checksum] [screen|cli] [clip]
// The screen's F1 write and F4 read, and the command line's `read` and
// `write` of 64 differing words. Each runs once on the virtual clock, which
// charges every port access 1 us as an ISA bus cycle takes, so that its
// simulated length is its nominal waits plus the port access time; then N
// times (default 5) on the real clock. For each exchange: the ratio of the
// real length to the simulated one, and the CPU share (user and system time
// over the wall time), as the median and the worst of the runs. The ready
// polls after each written word read the status register without a pause,
// as the ID writer's timing has it, and so take a whole core while they
// run: the CPU share is also given for the rest of the exchange. With clip
// the pager's chip is on a clip instead (VXPROG_SIM_PORTS=0x378:clip), at
// the chip's pace: the nominal waits are then the clip's.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "adapters/sim/sim_adapter.h"
#include "vxprog/idwriter.h"
#include "bench/stopwatch/scratch.h"

namespace {

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double cpu_seconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

// One exchange: its length on the clock the program ran on, its wall time,
// its CPU time and the time its ready polls took, in seconds.
struct Sample {
    double length = 0, wall = 0, cpu = 0, polls = 0;
};

// The ready polls: the stretches with CS high in which SK never rises.
class PollTimer {
public:
    void see(bool cs, bool sk, double t) {
        if (cs && !cs_) {
            start_ = t;
            clocked_ = false;
        }
        if (sk && !sk_) clocked_ = true;
        if (!cs && cs_ && !clocked_) total += t - start_;
        cs_ = cs;
        sk_ = sk;
    }
    double total = 0;

private:
    double start_ = 0;
    bool cs_ = false, sk_ = false, clocked_ = false;
};

class PollWatch final : public vx::platform::PortObserver {
public:
    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t) override {
        if (port == vx::idwriter::bases[0])
            timer.see(value & vx::idwriter::cs, value & vx::idwriter::sk, seconds(CLOCK_MONOTONIC));
    }
    void on_in(std::uint16_t, std::uint8_t, std::uint64_t) override {}
    PollTimer timer;
};

struct Exchange {
    const char* name;
    double nominal_waits;  // s
    Sample simulated;
    std::vector<Sample> real;
};

// The screen: F1, close its message, F4, close its message; then input ends.
// Returns the F1 and F4 samples, empty when the program stopped early.
bool on_clip = false;

std::vector<Sample> run_screen(vx::platform::Clock& clock, bool full) {
    using namespace vx::platform;
    std::string error;
    const vx::sim::SimDevice device = on_clip ? vx::sim::SimDevice::clip : vx::sim::SimDevice::adapter;
    auto backend = vx::adapters::sim::SimAdapter::create({}, {{0x378, device}}, clock, error);
    if (!backend) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return {};
    }
    struct Stamp {
        double clock, wall, cpu, polls;
    };
    std::vector<Stamp> stamps;
    PollWatch polls;
    HeadlessFrontEnd front(false);
    front.at_wait = [&](const CellScreen&) {
        stamps.push_back({double(clock.now_us()) * 1e-6, seconds(CLOCK_MONOTONIC), cpu_seconds(), polls.timer.total});
    };
    for (const Key k : {Key{0, 59}, Key{13, 0}, Key{0, 62}, Key{13, 0}}) front.push(k);
    Machine machine(front, *backend, clock);
    machine.settings.verify_full = full;
    machine.ports.observe(&polls);
    run_system(machine, vx::main);
    if (stamps.size() < 5) return {};
    const auto between = [&](std::size_t a, std::size_t b) {
        return Sample{stamps[b].clock - stamps[a].clock, stamps[b].wall - stamps[a].wall, stamps[b].cpu - stamps[a].cpu,
                      stamps[b].polls - stamps[a].polls};
    };
    return {between(0, 1), between(2, 3)};
}

using bench::Scratch;

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// From a trace file: the time of the last line change (the exit
// sequence's, on the clock that the program made when it started) and the
// time of the ready polls, in seconds.
struct Traced {
    double length = 0, polls = 0;
};

Traced traced(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    std::uint64_t t = 0;
    bool cs = false, sk = false;
    PollTimer polls;
    while (in >> word) {
        if (word[0] == '#') t = std::stoull(word.substr(1));
        if (word == "1c" || word == "0c") cs = word[0] == '1';
        if (word == "1k" || word == "0k") sk = word[0] == '1';
        if (word[1] == 'c' || word[1] == 'k') polls.see(cs, sk, double(t) * 1e-6);
    }
    // The closing stamp stands one tick after the last change.
    return {t ? double(t - 1) * 1e-6 : 0, polls.total};
}

// One command of the command line, in this process, on the simulated ID
// writer with the pager image `pager` put in place first.
Sample run_cli(const Scratch& s, const char* clock, const std::string& pager, std::vector<std::string> args,
               int& status) {
    write_file(s.file("pager.img"), pager);
    ::setenv("VXPROG_ADAPTER", "sim", 1);
    ::setenv("VXPROG_PAGER", s.file("pager.img").c_str(), 1);
    ::setenv("VXPROG_SIM_CLOCK", clock, 1);
    ::setenv("VXPROG_SIM_PORTS", on_clip ? "0x378:clip" : "0x378:adapter", 1);
    ::setenv("VXPROG_TRACE", s.file("run.vcd").c_str(), 1);
    ::setenv("XDG_STATE_HOME", s.file("state").c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double w0 = seconds(CLOCK_MONOTONIC), c0 = cpu_seconds();
    status = vx::cli::run(static_cast<int>(argv.size() - 1), argv.data());
    const double w1 = seconds(CLOCK_MONOTONIC), c1 = cpu_seconds();
    const Traced trace = traced(s.file("run.vcd"));
    return {trace.length, w1 - w0, c1 - c0, trace.polls};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const Exchange& e) {
    std::vector<double> ratio, over_waits, share, share_but_polls, lengths;
    for (const Sample& r : e.real) {
        share_but_polls.push_back(100.0 * (r.cpu - r.polls) / (r.wall - r.polls));
        ratio.push_back(r.length / e.simulated.length);
        over_waits.push_back(r.length / e.nominal_waits);
        share.push_back(100.0 * r.cpu / r.wall);
        lengths.push_back(r.length);
    }
    std::printf("%-10s waits %7.3f s, simulated %8.4f s (access %6.4f s); real median %8.4f s\n", e.name,
                e.nominal_waits, e.simulated.length, e.simulated.length - e.nominal_waits, median(lengths));
    std::printf("%-10s ratio median %.4f worst %.4f; CPU median %5.2f%% worst %5.2f%% of a core\n", "",
                median(ratio), *std::max_element(ratio.begin(), ratio.end()), median(share),
                *std::max_element(share.begin(), share.end()));
    std::printf("%-10s polls %.4f s; CPU but the polls median %5.2f%% worst %5.2f%%\n", "",
                e.real.empty() ? 0.0 : e.real.front().polls, median(share_but_polls),
                *std::max_element(share_but_polls.begin(), share_but_polls.end()));
    std::printf("%-10s over the waits alone (polls and accesses included): median %.4f worst %.4f\n", "",
                median(over_waits), *std::max_element(over_waits.begin(), over_waits.end()));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    // The program's own default: every word read back after a write.
    bool full = true, screen = true, cli = true;
    for (int a = 1; a < argc; ++a) {
        if (std::strncmp(argv[a], "runs=", 5) == 0) runs = std::max(1, std::atoi(argv[a] + 5));
        if (std::strcmp(argv[a], "checksum") == 0) full = false;
        if (std::strcmp(argv[a], "screen") == 0) cli = false;
        if (std::strcmp(argv[a], "cli") == 0) screen = false;
        if (std::strcmp(argv[a], "clip") == 0) on_clip = true;
    }
    // On a clip each 1 ms wait is 2 us, and the 50 ms one 100 us.
    const double pace = on_clip ? 0.002 : 1.0;
    // The lock check reads words 19 to 21 twice: 50 + 6 x 53 + 1 = 369.
    // F1 = 369 + write 20 + 60 x 53 + 20 + read-back 104 (a full verify adds
    // a read of 60 words, 3231); F4 = 369 + 3231 + the carried words again
    // 3 x 53. The command line keeps only reads of two passes that agree:
    // read = 369 + 2 x (50 + 64 x 53 + 1); write = 369 + a backup of two
    // passes 6886 + 20 + 64 x 53 + 20 + a read-back 3443. Polls come on top.
    std::vector<Exchange> exchanges;
    if (screen) {
        exchanges.push_back({"F1 write", pace * (0.369 + 3.220 + 0.104 + (full ? 3.231 : 0.0)), {}, {}});
        exchanges.push_back({"F4 read", pace * (0.369 + 3.231 + 0.159), {}, {}});
        vx::platform::VirtualClock simulated;
        const std::vector<Sample> v = run_screen(simulated, full);
        if (v.empty()) {
            std::fprintf(stderr, "bench: the program stopped early\n");
            return 1;
        }
        exchanges[0].simulated = v[0];
        exchanges[1].simulated = v[1];
        for (int r = 0; r < runs; ++r) {
            vx::platform::RealClock real;
            const std::vector<Sample> s = run_screen(real, full);
            if (s.empty()) return 1;
            exchanges[0].real.push_back(s[0]);
            exchanges[1].real.push_back(s[1]);
        }
    }
    if (cli) {
        Scratch s;
        std::string image(128, '\0'), other(128, '\0');
        for (int n = 0; n < 128; ++n) {
            image[n] = static_cast<char>(n * 37 + 11);
            other[n] = static_cast<char>(~image[n]);  // every word differs
        }
        write_file(s.file("image.bin"), image);
        const std::vector<std::string> read = {"vxprog", "-q", "read", "--force", s.file("out.bin")};
        const std::vector<std::string> write = {"vxprog", "-q", "write", "--force", s.file("image.bin")};
        exchanges.push_back({"read", pace * (0.369 + 2 * 3.443), {}, {}});
        exchanges.push_back({"write", pace * (0.369 + 2 * 3.443 + 0.020 + 64 * 0.053 + 0.020 + 3.443), {}, {}});
        Exchange& r = exchanges[exchanges.size() - 2];
        Exchange& w = exchanges.back();
        int status = 0;
        for (int n = -1; n < runs; ++n) {
            const char* clock = n < 0 ? "virtual" : "real";
            const Sample rs = run_cli(s, clock, image, read, status);
            if (status != 0) std::fprintf(stderr, "bench: read ended with status %d\n", status);
            const Sample ws = run_cli(s, clock, other, write, status);
            if (status != 0) std::fprintf(stderr, "bench: write ended with status %d\n", status);
            if (n < 0) {
                r.simulated = rs;
                w.simulated = ws;
            } else {
                r.real.push_back(rs);
                w.real.push_back(ws);
            }
        }
    }
    std::printf("%d runs on the real clock, verify %s\n", runs, full ? "full" : "checksum");
    for (const Exchange& e : exchanges) report(e);
    return 0;
}
