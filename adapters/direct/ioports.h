// The I/O ranges that kernel drivers hold, as /proc/ioports lists them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vx::adapters::direct {

struct IoRange {
    std::uint32_t first;
    std::uint32_t last;
    std::string name;
    int depth;  // nesting in the listing: 0 for the top level
};

// Lines that do not read "first-last : name" are skipped.
std::vector<IoRange> parse_ioports(const std::string& text);

// The innermost range that overlaps [first, first + count): the driver that
// holds those ports. Bus windows ("PCI Bus ...") hold nothing themselves.
const IoRange* holder(const std::vector<IoRange>& ranges, std::uint16_t first, unsigned count);

}  // namespace vx::adapters::direct
