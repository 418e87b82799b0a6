// The exchanges with the pager as a stopwatch sees them, run by hand:
//   build/bench_stopwatch [runs=N] [load] [program=PATH]
// Each command runs as a process of its own on the simulated ID writer.
// `read`: its wall time from spawn to reaping, less the start-up of
// `vxprog --version` timed the same way, against the span of the same
// command on the virtual clock (its trace from the idle levels to the last
// line change, which holds the waits and the modelled port time); its CPU
// from the kernel's accounting of the process. F4 on the full screen, on a
// pseudo-terminal: from the key to the outcome on the screen, against the
// virtual span of the same exchange (its trace from the lead-in to the last
// line change: the virtual clock stands still while the program waits for
// the key), with and without a trace of its own; and the real trace's span
// from the first CS rise to the last CS fall against the same span of the
// virtual trace. CPU from the scheduler's run
// time of the process over that window. Beside them, in the same window,
// the two usual ways to wait 1 ms, over as many waits as the command
// holds: usleep(1000), and a sleep to 100 us before the deadline with a
// spin for the rest. `load` keeps every other core that the bench may run
// on busy meanwhile.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/stopwatch/anchors.h"
#include "bench/stopwatch/child.h"
#include "bench/stopwatch/load.h"
#include "bench/stopwatch/scratch.h"

namespace {

using bench::Environment;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Range {
    double median = 0, low = 0, high = 0;
};
Range range(const std::vector<double>& v) {
    return {median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// From a trace: the time of its last line change, and the span from the
// first CS rise to the last CS fall, in seconds.
struct Span {
    double to_last = 0, cs = 0;
};
Span trace_span(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    std::uint64_t t = 0, last = 0, first_rise = 0, last_fall = 0;
    bool rose = false;
    while (in >> word) {
        if (word[0] == '#') {
            t = std::stoull(word.substr(1));
            continue;
        }
        if (word == "1c" && !rose) {
            first_rise = t;
            rose = true;
        }
        if (word == "0c") last_fall = t;
        if (word.size() == 2 && (word[1] == 'c' || word[1] == 'k' || word[1] == 'd')) last = t;
    }
    return {double(last) * 1e-6, double(last_fall - first_rise) * 1e-6};
}

using bench::Scratch;

// One F4 on the full screen: the window from the key to the outcome, and
// the process's run time in it.
struct Window {
    double wall = 0, cpu = 0;
    bool ok = false;
};

Window screen_f4(const std::string& program, Environment env) {
    env.set.push_back({"TERM", "xterm"});
    bench::TerminalChild child(program, env);
    Window w;
    if (!child.started() || !child.wait_for("STATUS", 10)) return w;
    child.settle(0.3);
    const double c0 = child.cpu(), t0 = bench::monotonic_s();
    child.type("\x1bOS");  // F4
    // ncurses sends only what changed: "Read" stands from "Read Start".
    w.ok = child.wait_for("OK ! Press any Key", 30);
    w.wall = bench::monotonic_s() - t0;
    w.cpu = child.cpu() - c0;
    child.type("\r");
    child.settle(0.2);
    child.type("\x1b");
    child.finish(5);
    return w;
}

void print_ratio(const char* what, const std::vector<double>& ratio, const std::vector<double>& cpu) {
    const Range r = range(ratio), c = range(cpu);
    std::printf("  %-34s ratio %.4f (%.4f to %.4f)  CPU %5.2f%% (%5.2f to %5.2f)\n", what, r.median, r.low, r.high,
                100 * c.median, 100 * c.low, 100 * c.high);
}

void anchors(int waits, int runs) {
    std::vector<double> ur, uc, sr, sc;
    for (int k = 0; k < runs; ++k) {
        const bench::Loop u = bench::usleep_loop(waits), s = bench::sleep_then_spin_loop(waits);
        ur.push_back(u.ratio);
        uc.push_back(u.cpu);
        sr.push_back(s.ratio);
        sc.push_back(s.cpu);
    }
    char what[64];
    std::snprintf(what, sizeof what, "anchor usleep(1000) x %d", waits);
    print_ratio(what, ur, uc);
    std::snprintf(what, sizeof what, "anchor sleep, spin 100 us x %d", waits);
    print_ratio(what, sr, sc);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool load = false;
    std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vxprog").string();
    for (int a = 1; a < argc; ++a) {
        if (std::strncmp(argv[a], "runs=", 5) == 0) runs = std::max(1, std::atoi(argv[a] + 5));
        if (std::strcmp(argv[a], "load") == 0) load = true;
        if (std::strncmp(argv[a], "program=", 8) == 0) program = argv[a] + 8;
    }
    Scratch s;
    const Environment none;
    if (bench::run_timed(program, {"-q", "image", "--force", s.file("pager.img")}, none).status != 0) {
        std::fprintf(stderr, "bench: %s image failed: is it built?\n", program.c_str());
        return 1;
    }
    const auto sim = [&](const char* clock, const std::string& trace) {
        Environment e;
        e.set = {{"VXPROG_ADAPTER", "sim"},
                 {"VXPROG_PAGER", s.file("pager.img")},
                 {"VXPROG_SIM_CLOCK", clock},
                 {"XDG_STATE_HOME", s.file("state")}};
        if (!trace.empty()) e.set.push_back({"VXPROG_TRACE", trace});
        return e;
    };
    // The cores the bench may run on (taskset narrows them), all but one.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int usable = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                             : int(::sysconf(_SC_NPROCESSORS_ONLN));
    const int cores = load ? std::max(1, usable - 1) : 0;
    bench::Load busy(cores, 600);
    std::printf("%d runs, %s\n", runs, load ? "every other core busy" : "no load of the bench's own");

    // The program's start and end, as `read` pays them too.
    std::vector<double> start_wall;
    for (int k = 0; k < runs; ++k) start_wall.push_back(bench::run_timed(program, {"--version"}, none).wall);
    const double start = median(start_wall);
    std::printf("  start-up (vxprog --version)        %.4f s\n", start);

    const std::vector<std::string> read = {"-q", "read", "--force", s.file("out.img")};
    bench::run_timed(program, read, sim("virtual", s.file("read.vcd")));
    const double read_span = trace_span(s.file("read.vcd")).to_last;
    std::vector<double> ratio, cpu;
    for (int k = 0; k < runs; ++k) {
        const bench::Timed t = bench::run_timed(program, read, sim("real", ""));
        if (t.status != 0) std::fprintf(stderr, "bench: read ended with status %d\n", t.status);
        ratio.push_back((t.wall - start) / read_span);
        cpu.push_back(t.cpu / t.wall);
    }
    std::printf("read: virtual span %.4f s\n", read_span);
    print_ratio("read as a process", ratio, cpu);
    anchors(int(read_span * 1000 + 0.5), runs);

    // The virtual span of F4: lock check and the read of sixty words.
    const Window virtual_f4 = screen_f4(program, sim("virtual", s.file("f4v.vcd")));
    const Span f4_virtual = trace_span(s.file("f4v.vcd"));
    const double f4_span = f4_virtual.to_last;
    if (!virtual_f4.ok || f4_span <= 0) {
        std::fprintf(stderr, "bench: F4 on the virtual clock did not end in Read OK\n");
        return 1;
    }
    std::printf("F4: virtual span %.4f s, CS rise to CS fall %.4f s\n", f4_span, f4_virtual.cs);
    std::vector<double> bare_ratio, bare_cpu, traced_ratio, traced_cpu, trace_ratio;
    for (int k = 0; k < runs; ++k) {
        const Window bare = screen_f4(program, sim("real", ""));
        const Window traced = screen_f4(program, sim("real", s.file("f4r.vcd")));
        if (!bare.ok || !traced.ok) std::fprintf(stderr, "bench: an F4 did not end in Read OK\n");
        bare_ratio.push_back(bare.wall / f4_span);
        bare_cpu.push_back(bare.cpu / bare.wall);
        traced_ratio.push_back(traced.wall / f4_span);
        traced_cpu.push_back(traced.cpu / traced.wall);
        trace_ratio.push_back(trace_span(s.file("f4r.vcd")).cs / f4_virtual.cs);
    }
    print_ratio("F4, key to outcome, no trace", bare_ratio, bare_cpu);
    print_ratio("F4, key to outcome, with a trace", traced_ratio, traced_cpu);
    print_ratio("F4, its own trace's span", trace_ratio, traced_cpu);
    anchors(int(f4_span * 1000 + 0.5), runs);
    return 0;
}
