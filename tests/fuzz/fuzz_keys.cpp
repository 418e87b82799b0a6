// libFuzzer target: the whole program on the simulated ID writer, fed keys.
//   make fuzz FUZZ_SECONDS=600
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/session.h"

namespace {

struct Totals {
    unsigned long long keys = 0, sessions = 0, writes_ok = 0, writes_failed = 0, reads = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Totals() {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "vxprog fuzz: %llu sessions, %llu keys in %.1f s (%.0f keys/s); %llu writes OK, %llu failed, %llu reads\n",
                     sessions, keys, s, s > 0 ? double(keys) / s : 0.0, writes_ok, writes_failed, reads);
    }
};
Totals totals;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vx::fuzz::Outcome out = vx::fuzz::run_session(data, size);
    ++totals.sessions;
    totals.keys += out.keys;
    totals.writes_ok += out.writes_ok;
    totals.writes_failed += out.writes_failed;
    totals.reads += out.reads;
    if (!out.broken.empty()) {
        std::fprintf(stderr, "vxprog fuzz: broken promise on bench %s: %s\n", vx::fuzz::describe_bench(data[0]).c_str(),
                     out.broken.c_str());
        std::abort();
    }
    return 0;
}
