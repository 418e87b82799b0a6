// A thousand seeded runs on a DO that flips at 1e-3, the rate of a worn jig:
// whatever each run comes to, nothing kept differs from the chip, no lock
// opens, and no OK is false. The share of runs that end OK goes to the
// test's output beside the counts.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/noisy_runs.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

TEST(NoisyRuns, NothingKeptUnlikeTheChipNoLockOpenedNoFalseOk) {
    struct Kind {
        const char* name;
        int runs;
    };
    const Kind kinds[] = {{"read", 250}, {"write", 250}, {"locked", 150}, {"verify", 150}, {"F4", 100}, {"F1-locked", 100}};
    ScratchDir dir;
    std::uint32_t seed = 7000;
    for (const Kind& k : kinds) {
        NoisyTally t;
        for (int r = 0; r < k.runs; ++r) noisy_run(dir.path().string(), k.name, 0.001, seed++, t);
        EXPECT_EQ(t.runs, k.runs) << k.name;
        EXPECT_EQ(t.unlike, 0) << k.name;
        EXPECT_EQ(t.opened, 0) << k.name;
        EXPECT_EQ(t.false_ok, 0) << k.name;
        std::printf("flip 1e-3, %s: %d runs, %d ended OK (%.1f %%)\n", k.name, t.runs, t.ok, 100.0 * t.ok / t.runs);
    }
}

}  // namespace
}  // namespace vx::test
