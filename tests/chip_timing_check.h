// Whether a clip kept the 93C46's datasheet minimums at the pins: from the
// times at which the lines changed and DO was sampled (a CableWriter's
// records), each SK high and low phase, CS low between commands, CS high
// before the first rising SK, DI before and after each rising SK, and each
// DO sample after the rising SK (of a READ's answer) or the CS rise (the
// ready poll) that it follows. Times are whole microseconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lines/chip_timing.h"
#include "tests/cable_writer.h"
#include "vxprog/idwriter.h"

namespace vx::test {

struct ChipTimingReport {
    std::vector<std::string> faults;  // the first few short intervals, each with its times
    unsigned long short_count = 0;
    unsigned long checked = 0;
    // The shortest interval seen of each kind, in us.
    std::uint64_t sk_high = ~0ull, sk_low = ~0ull, cs_low = ~0ull, cs_setup = ~0ull, di_setup = ~0ull,
                  di_hold = ~0ull, do_after_sk = ~0ull, do_after_cs = ~0ull;
};

inline ChipTimingReport check_chip_timing(const std::vector<CableWriter::Change>& changes,
                                          const std::vector<CableWriter::Sample>& samples) {
    namespace ct = platform::chip_timing;
    using idwriter::cs, idwriter::sk, idwriter::di;
    ChipTimingReport r;
    auto check = [&](const char* what, std::uint64_t from, std::uint64_t at, unsigned min_ns, std::uint64_t& least) {
        ++r.checked;
        const std::uint64_t gap = at - from;
        if (gap < least) least = gap;
        if (gap * 1000 >= min_ns) return;
        if (++r.short_count <= 5)
            r.faults.push_back(std::string(what) + " of " + std::to_string(gap) + " us at " + std::to_string(at) +
                               " us, for at least " + std::to_string(min_ns) + " ns");
    };
    if (changes.empty()) return r;
    std::uint8_t lines = changes[0].lines;
    bool cs_fell = false, sk_rose_in_cs = false;
    std::uint64_t t_cs_rise = 0, t_cs_fall = 0, t_sk_rise = 0, t_sk_fall = changes[0].t_us, t_di = 0;
    std::size_t s = 0;
    // The samples taken while the first `changes` changes stood.
    auto samples_until = [&](std::size_t changes_made) {
        for (; s < samples.size() && samples[s].changes <= changes_made; ++s) {
            if (!(lines & cs)) continue;
            const std::uint64_t t = samples[s].t_us;
            if (sk_rose_in_cs && (lines & sk))
                check("DO sampled after SK rose", t_sk_rise, t, ct::do_valid_ns, r.do_after_sk);
            else if (!sk_rose_in_cs)
                check("DO sampled after CS rose", t_cs_rise, t, ct::status_valid_ns, r.do_after_cs);
        }
    };
    samples_until(1);
    for (std::size_t k = 1; k < changes.size(); ++k) {
        const std::uint64_t t = changes[k].t_us;
        const std::uint8_t now = changes[k].lines, moved = lines ^ now;
        if (moved & cs) {
            if (now & cs) {
                if (cs_fell) check("CS low", t_cs_fall, t, ct::cs_low_ns, r.cs_low);
                t_cs_rise = t;
                sk_rose_in_cs = false;
            } else {
                cs_fell = true;
                t_cs_fall = t;
            }
        }
        if (moved & di) {
            if ((now & cs) && (now & sk) && sk_rose_in_cs) check("DI held after SK rose", t_sk_rise, t, ct::di_hold_ns, r.di_hold);
            t_di = t;
        }
        if (moved & sk) {
            if (now & sk) {
                if (now & cs) {
                    check("SK low", t_sk_fall, t, ct::sk_low_ns, r.sk_low);
                    if (!sk_rose_in_cs) check("CS high before the first SK", t_cs_rise, t, ct::cs_setup_ns, r.cs_setup);
                    check("DI set before SK rose", t_di, t, ct::di_setup_ns, r.di_setup);
                    sk_rose_in_cs = true;
                }
                t_sk_rise = t;
            } else {
                if (now & cs) check("SK high", t_sk_rise, t, ct::sk_high_ns, r.sk_high);
                t_sk_fall = t;
            }
        }
        lines = now;
        samples_until(k + 1);
    }
    return r;
}

}  // namespace vx::test
