// The check of a cable's bit-bang clock at open, before anything reaches
// the pager: with the lines held as they stand (CS low, SK steady), a run
// of unchanging bytes is timed against the host's clock, and the result
// decides the ratio of the bit-bang clock to the baud rate (16 or 5) and
// the tick the waits are counted at.
//
// What the host's clock can show. The chip clocks a byte no sooner than it
// has arrived and no faster than its clock, so a byte's answer back on the
// host at time t, counted from the start of the write that carried the
// run's first byte, bounds the chip's rate from below: a host that is late
// (a stall on either side, a chip that ran dry or stopped on a full
// buffer) only makes the chip look slower, never faster. The run tops the
// chip's receive buffer up at every write and never leaves more answers
// unread than it holds. A short packet shows what the chip surely still
// had to clock (every sample made had been sent); while more bytes come
// before that could have gone at the fastest clock that could pass for
// 16 x, the chip has clocked without a pause, and the run's first byte and
// a short packet's request bound the rate from above as well. Bytes that
// came later are a stall: the run is repeated.
//
// The ratio 5 is taken only when it is shown beyond doubt: a burst that
// fits the chip's buffers, whose answers come in short packets (the chip
// had sent every sample it had) while bytes were still unclocked, bounds
// the rate from above; only a bound under the 16 x window lets the waits
// be counted at the 5 x tick. Otherwise they are counted at the 16 x tick,
// so that a wrong decision can only make them longer.
#pragma once
#include <cstdint>
#include <string>

#include "adapters/ftdi/ftdi_link.h"
#include "platform/clock.h"

namespace vx::adapters::ftdi {

struct ClockFinding {
    enum class Outcome {
        counted,        // the waits are counted at count_hz
        in_doubt,       // the clock looked 5 x, not shown beyond doubt: counted at the 16 x tick
        no_fit,         // fits neither ratio: refused
        too_fast,       // faster than nominal beyond the chip's tolerance and the error: refused
        host_too_late,  // every run stalled: refused
        failed,         // a call to the chip failed
    };
    Outcome outcome = Outcome::failed;
    int ratio = 16;           // the ratio the waits are counted with
    int stream_rate = 0;      // the rate asked of libftdi for the stream
    double stream_baud = 0;   // and the baud rate it gives
    double nominal_hz = 0;    // the stream's bit-bang clock at that ratio, nominal
    double measured_hz = 0;   // the least the chip's clock runs, at the stream's rate
    double error = 0;         // how much faster it may run than measured, as a fraction
    double tolerance = 0;     // the chip's own clock tolerance, as a fraction
    double count_hz = 0;      // the fastest the facts allow: the waits are counted at it
    // At the check's own rate: its baud rate, what the chip showed (the
    // lower bound), and the upper bound of a 5 x burst (0: none shown).
    double check_baud = 0, check_hz = 0, upper_hz = 0;
    unsigned runs = 0, stalls = 0, bursts = 0;
    // The worst stall: more bytes came late_us after what the chip surely
    // held, which lasts held_us at the fastest clock.
    std::uint64_t late_us = 0, held_us = 0;
    std::uint64_t bytes = 0;    // the bytes the check clocked, every one answered
    std::uint64_t took_us = 0;  // on the host's clock
    std::string failure;        // of failed: the step and libftdi's words

    bool refused() const { return outcome != Outcome::counted && outcome != Outcome::in_doubt; }
};

// The rate asked of libftdi while the clock is checked, slow enough that
// the chip's receive buffer lasts 14 ms at the fastest clock that could
// pass for 16 x, so that one transfer at a time, on a computer that is
// slow to schedule, keeps it from running dry: 500 Bd (8 kHz at 16 x) for
// an FT232R's 128 bytes, 4000 Bd (64 kHz) for an H part's 1 kB, on the
// same base (3 and 12 MHz) as the stream's rate, the divisors exact.
int check_rate(Chip chip);
// The stream's rate for a ratio: the tick stays 7.8125 us on the H parts
// and 15.625 us on the FT232R whichever ratio the chip runs.
int stream_rate_for(Chip chip, int ratio);

// Runs the check on an open link in synchronous bit-bang mode at
// check_rate, with the first byte (every line low) sent and nothing read
// yet, holding the pins at lines. Leaves the chip at the stream's rate,
// every answer of the check read.
ClockFinding check_clock(Link& link, Chip chip, platform::Clock& host, std::uint8_t lines);

// One line of what the check found, for ports and the narrative, e.g.
// "bit-bang clock 16 x 4000 Bd: nominal 64000 Hz, measured 62850 Hz
// (-1.8 %, +2.5 % at most), waits counted at 64428 Hz".
std::string clock_line(const ClockFinding& f);
// How the check went: its runs and stalls, the rate it showed, the bursts
// and their bound, for the narrative.
std::string clock_check_text(const ClockFinding& f);
// Why the cable is refused, naming the rates and the way on.
std::string clock_refusal(const ClockFinding& f);

}  // namespace vx::adapters::ftdi
