// libFuzzer target: the whole program on the simulated ID writer, fed keys.
//   make fuzz FUZZ_SECONDS=600
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/session.h"

namespace {

using vx::fuzz::Seen;

struct Totals {
    unsigned long long keys = 0, sessions = 0, reads_misshown = 0, checksum_mode_blind = 0, findings = 0;
    unsigned long long seen[static_cast<int>(Seen::count)] = {};
    // Sessions, and writes shown OK and shown failed, by the bench's fault.
    unsigned long long by_fault[vx::fuzz::fault_kinds][3] = {};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void add(const vx::fuzz::Outcome& out) {
        ++sessions;
        keys += out.keys;
        for (int k = 0; k < static_cast<int>(Seen::count); ++k) seen[k] += out.seen[k];
        reads_misshown += out.reads_misshown;
        checksum_mode_blind += out.checksum_mode_blind;
        unsigned long long* f = by_fault[out.fault];
        ++f[0];
        f[1] += out.count(Seen::write_ok);
        f[2] += out.count(Seen::write_error);
    }

    void print() const {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "vxprog fuzz: %llu sessions, %llu keys in %.1f s (%.0f keys/s); %llu findings\n", sessions,
                     keys, s, s > 0 ? double(keys) / s : 0.0, findings);
        std::fprintf(stderr, "vxprog fuzz: outcomes:");
        for (int k = 0; k < static_cast<int>(Seen::count); ++k)
            std::fprintf(stderr, " %s %llu%s", vx::fuzz::seen_name(static_cast<Seen>(k)), seen[k],
                         k + 1 < static_cast<int>(Seen::count) ? "," : "\n");
        std::fprintf(stderr,
                     "vxprog fuzz: Read OK not as held (DO flips): %llu; checksum-mode Write OK with words other "
                     "than 17 not as sent: %llu\n",
                     reads_misshown, checksum_mode_blind);
        std::fprintf(stderr, "vxprog fuzz: sessions / writes OK / writes failed by fault:");
        for (int k = 0; k < vx::fuzz::fault_kinds; ++k)
            std::fprintf(stderr, " %s %llu/%llu/%llu%s", vx::fuzz::fault_name(k), by_fault[k][0], by_fault[k][1],
                         by_fault[k][2], k + 1 < vx::fuzz::fault_kinds ? "," : "\n");
    }

    ~Totals() { print(); }
};
Totals totals;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vx::fuzz::Outcome out = vx::fuzz::run_session(data, size);
    totals.add(out);
    if (!out.broken.empty()) {
        ++totals.findings;
        std::fprintf(stderr, "vxprog fuzz: broken promise on bench %s: %s\n", vx::fuzz::describe_bench(data).c_str(),
                     out.broken.c_str());
        // The abort that saves the input skips the destructor.
        totals.print();
        std::abort();
    }
    return 0;
}
