// One fuzz session: the whole program in process on the simulated ID writer
// and the virtual clock, fed keys from bytes, with the program's promises
// checked at every key wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::fuzz {

// The first byte chooses the bench: faults, verify mode and the pager's
// starting image. The rest are keys: 0xF0 to 0xFF stand for the extended
// keys the program knows, 0 for an extended key whose scan code is the next
// byte, any other byte for itself. When the program ends and keys are left,
// it starts again on the same pager.
struct Outcome {
    std::string broken;  // the first promise broken, empty when none
    unsigned long keys = 0;
    unsigned long writes_ok = 0, writes_failed = 0, reads = 0;
};

Outcome run_session(const std::uint8_t* data, std::size_t size);

// What the first byte chooses, in words, for reports.
std::string describe_bench(std::uint8_t config);

constexpr std::uint32_t unlock_code = 1234;

}  // namespace vx::fuzz
