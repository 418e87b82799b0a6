// One fuzz session: the whole program in process on the simulated ID writer
// and the virtual clock, fed keys from bytes, with the program's promises
// checked at every key wait.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::fuzz {

// The first bench_bytes bytes choose the bench:
//   byte 0: bits 0-2 the fault (none, no pager, do=0, do=1, flip, unplug,
//           glitch, flip with glitch), bit 3 the full verify, bits 4-5 the
//           pager's starting image (erased, written, locked; 3 is erased);
//   byte 1: the write cycle, 0.5 ms to 10 ms on a log scale;
//   byte 2: the flip rate, 1e-5 to 1e-2 on a log scale, or the word count
//           of unplug and glitch, 1 to 256;
//   byte 3: the flip generator's seed, and the glitch's word count when it
//           comes with flips.
// The rest are keys: 0xF0 to 0xFF stand for the extended keys the program
// knows, 0 for an extended key whose scan code is the next byte, any other
// byte for itself. When the program ends and keys are left, it starts again
// on the same pager.
constexpr std::size_t bench_bytes = 4;

// Outcomes by the kind the operator sees on row 20.
enum class Seen : std::uint8_t {
    read_ok,
    read_checksum,
    read_error,
    verify_error,
    write_ok,
    write_error,
    count
};

constexpr int fault_kinds = 8;
// The fault of byte 0, in words: "no fault", "no pager", "do=0", ...
const char* fault_name(int kind);

struct Outcome {
    std::string broken;  // the first promise broken, empty when none
    int fault = 0;       // the bench's fault, 0 to fault_kinds - 1
    unsigned long keys = 0;
    std::array<unsigned long, static_cast<std::size_t>(Seen::count)> seen{};
    // Reads shown as OK that show other than the chip holds, on benches
    // whose DO flips: two flips can keep the read's checksum, and the
    // greeting has none.
    unsigned long reads_misshown = 0;
    // Writes shown as OK in the checksum mode with words other than 17 not
    // as sent: what that mode does not prove.
    unsigned long checksum_mode_blind = 0;

    unsigned long count(Seen s) const { return seen[static_cast<std::size_t>(s)]; }
};

Outcome run_session(const std::uint8_t* data, std::size_t size);

// What the bench bytes choose, in words, for reports; data holds at least
// bench_bytes bytes.
std::string describe_bench(const std::uint8_t* data);

const char* seen_name(Seen s);

constexpr std::uint32_t unlock_code = 1234;

}  // namespace vx::fuzz
