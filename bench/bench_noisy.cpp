// What a noisy DO makes of the commands and of the screen, run by hand:
//   build/bench_noisy [runs=N] [rate=R] [seed=S] [kind=NAME]
// Each run is one command (or one F4, or one F1) on the simulated ID writer
// with DO flipped at rate R (default 0.001), seeded S + the run's number so
// that the table repeats, on the virtual clock. The kinds:
//   read      `read` of a written pager: is the file the pager?
//   write     `write` of another image: is the backup the pager as it was,
//             and does status 0 mean the pager holds the image?
//   locked    `write` of a locked pager without the code: is the lock kept?
//   verify    `verify` against a file one bit off: status 0 is a false OK
//   F4        the screen's F4: are the carried words it took the pager's?
//   F1-locked the screen's F1 on a locked pager, Enter at the lock wait
// One row a kind: runs, kept copies unlike the chip, locks opened, false
// OK, and the share of runs that ended with status 0 (on the screen: with
// "Read OK !" or "Write OK!").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/stopwatch/scratch.h"
#include "tests/noisy_runs.h"

int main(int argc, char** argv) {
    int runs = 1000;
    double rate = 0.001;
    std::uint32_t seed = 1;
    std::vector<std::string> kinds = {"read", "write", "locked", "verify", "F4", "F1-locked"};
    for (int a = 1; a < argc; ++a) {
        if (std::strncmp(argv[a], "runs=", 5) == 0) runs = std::max(1, std::atoi(argv[a] + 5));
        if (std::strncmp(argv[a], "rate=", 5) == 0) rate = std::atof(argv[a] + 5);
        if (std::strncmp(argv[a], "seed=", 5) == 0) seed = static_cast<std::uint32_t>(std::strtoul(argv[a] + 5, nullptr, 10));
        if (std::strncmp(argv[a], "kind=", 5) == 0) kinds = {argv[a] + 5};
    }
    bench::Scratch s;
    std::printf("%-10s %6s %8s %6s %6s %8s %6s\n", "kind", "runs", "rate", "unlike", "opened", "false-OK", "ok%");
    for (const std::string& kind : kinds) {
        vx::test::NoisyTally t;
        for (int r = 0; r < runs; ++r) vx::test::noisy_run(s.dir.string(), kind, rate, seed + static_cast<std::uint32_t>(r), t);
        std::printf("%-10s %6d %8g %6d %6d %8d %5.1f%%\n", kind.c_str(), t.runs, rate, t.unlike, t.opened, t.false_ok,
                    100.0 * t.ok / t.runs);
        std::fflush(stdout);
    }
    return 0;
}
