// The check of the board's UIO wait at open, before anything reaches the
// chip: with the lines held as they stand (D0 low, SK steady), a run of
// waits is timed against the host's clock, and the result decides the
// length the waits are counted at.
//
// What the host's clock can show. The board runs the run no sooner than
// the write that carries it begins and has run it by the time the read of
// the byte read at its end returns, so the time between bounds the run
// from above: a host that is late, or a board that pauses between packets,
// only makes the wait look longer, and a board whose microsecond is short
// beyond doubt (its longest is shorter than nominal less the chip's
// tolerance) is refused. From below, the same time less twice what a write
// and a read of nothing take (timed before the run) bounds it, as long as
// no stall longer than those came in the run: of two runs the shorter is
// taken, and a run too stalled to bound anything is refused. The waits are
// then counted at the shorter of the nominal microsecond less the chip's
// tolerance and that bound, so that a wrong figure can only make them
// longer.
#pragma once
#include <cstdint>
#include <string>

#include "adapters/ch341a/ch341a_link.h"
#include "platform/clock.h"

namespace vx::adapters::ch341a {

struct DelayFinding {
    enum class Outcome {
        counted,        // the waits are counted at count_us
        too_short,      // shorter than nominal less the tolerance even at its longest: refused
        host_too_late,  // no run bounded the wait from below: refused
        failed,         // a transfer failed
    };
    Outcome outcome = Outcome::failed;
    double nominal_us = 1;    // the board's microsecond, nominal
    double tolerance = 0;     // how much shorter it may run, as a fraction
    double longest_us = 0;    // the most it can be, from the runs
    double shortest_us = 0;   // the least it can be, from the runs
    double count_us = 0;      // the waits are counted in it
    std::uint64_t run_us = 0;         // the waits of one run, in the board's microseconds
    std::uint64_t overhead_us = 0;    // a write and a read of nothing, on the host's clock
    unsigned runs = 0;
    unsigned long transfers = 0;
    std::uint64_t took_us = 0;
    std::string failure;

    bool refused() const { return outcome != Outcome::counted; }
};

// Runs the check on an open board whose outputs are set: every command it
// sends holds them (waits and reads only). Every byte it reads is read.
DelayFinding check_delay(Link& link, platform::Clock& host);

// One line of what the check found, for ports and the narrative.
std::string delay_line(const DelayFinding& f);
// Why the board is refused, naming the figures.
std::string delay_refusal(const DelayFinding& f);

}  // namespace vx::adapters::ch341a
