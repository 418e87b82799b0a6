// Reads a VCD trace back as a viewer does, and decodes it as a Microwire
// decoder does (DI taken at rising SK, DO at falling SK, CS framing).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::test {

struct Change {
    std::uint64_t t;
    std::string name;
    int level;
};

struct Vcd {
    // The text of $date, $version and $comment.
    std::string date, version, comment;
    std::string timescale;
    std::vector<std::string> names;          // in declaration order
    std::map<std::string, std::string> scope;  // of each signal, "" outside any
    std::map<std::string, int> initial;
    std::vector<Change> changes;  // after #0
    std::uint64_t first_time = ~std::uint64_t{0};
    bool values_after_last_time = false;  // a reader may drop those
    std::string problems;                 // anything a reader would trip over
};

Vcd parse(const std::string& text);

// One CS pulse as a decoder sees it: a bit at each rising SK, with DI as it
// stands there and DO as it stands at the falling SK that follows.
struct Packet {
    std::vector<int> di;
    std::vector<int> do_at_fall;
};

std::vector<Packet> decode(const Vcd& vcd);
int bits_value(const std::vector<int>& bits, std::size_t from, std::size_t count);

}  // namespace vx::test
