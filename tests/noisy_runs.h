// Runs of the command line and of the screen on a simulated ID writer whose
// DO flips, each checked against what the chip holds: the noisy bench's
// table and the suite's seeded runs both come from here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/format.h"

namespace vx::test {

// What the runs came to. unlike: kept copies (a read's file, a backup, the
// carried words the screen took) other than the chip held; opened: locked
// pagers that are not locked after the run; false_ok: runs that said OK of
// a write the chip does not hold, or of a verify against a file one bit
// off; ok: runs that ended with status 0 (on the screen, "Read OK !" or
// "Write OK!").
struct NoisyTally {
    int runs = 0, unlike = 0, opened = 0, false_ok = 0, ok = 0;
};

// A pager this program wrote, with carried words of its own.
image::Words written_pager();

// kind: read, write, locked, verify (the command line) or F4, F1-locked
// (the screen), in dir, at flip rate rate with seed. The command line's runs
// set the environment (VXPROG_*, XDG_STATE_HOME) for dir.
void noisy_run(const std::string& dir, const std::string& kind, double rate, std::uint32_t seed, NoisyTally& t);
// The command line in-process, with these arguments (argv[0] first); its status.
int run_cli(std::vector<std::string> args);

}  // namespace vx::test
