// The 93C46 family's timing at its slowest: each figure is the worst that
// the datasheets give over their parts and their lowest supply (Microchip
// 93AA46/93LC46/93C46 at 1.8 V, Microchip's AT93C56B/AT93C66B, the same
// interface, at 1.7 V, Fairchild NM93CS46 at 2.7 V). A clip on the chip is held to these instead
// of the ID writer's milliseconds; doc/adapters.md names the sources.
#pragma once
#include <cstdint>

namespace vx::platform::chip_timing {

inline constexpr unsigned sk_rate_khz = 250;         // fSK, at most
inline constexpr unsigned sk_high_ns = 1000;         // tSKH
inline constexpr unsigned sk_low_ns = 1000;          // tSKL
inline constexpr unsigned cs_setup_ns = 250;         // tCSS, CS high to the first rising SK
inline constexpr unsigned cs_low_ns = 1000;          // tCS, CS low between two commands
inline constexpr unsigned di_setup_ns = 400;         // tDIS, DI stable before a rising SK
inline constexpr unsigned di_hold_ns = 400;          // tDIH, DI stable after it
inline constexpr unsigned do_valid_ns = 2000;        // tPD, DO valid after a rising SK
inline constexpr unsigned status_valid_ns = 1000;    // tSV, ready/busy valid after CS rises
inline constexpr unsigned write_cycle_us = 15000;    // tWP, a WRITE's self-timed cycle

// Each of the system's 1 ms waits stands after a change that one of these
// minimums follows, so on a clip each becomes the longest of them, in whole
// microseconds: DO's output delay.
inline constexpr unsigned clip_wait_us = (do_valid_ns + 999) / 1000;
static_assert(clip_wait_us * 1000 >= sk_high_ns && clip_wait_us * 1000 >= sk_low_ns &&
              clip_wait_us * 1000 >= cs_setup_ns && clip_wait_us * 1000 >= cs_low_ns &&
              clip_wait_us * 1000 >= di_setup_ns && clip_wait_us * 1000 >= di_hold_ns &&
              clip_wait_us * 1000 >= status_valid_ns);
// An SK period of two waits is within the clock rate.
static_assert(2 * clip_wait_us * sk_rate_khz <= 1000);
// The slowest wait a clip may be set to: the ID writer's own.
inline constexpr unsigned clip_wait_most_us = 1000;

}  // namespace vx::platform::chip_timing
