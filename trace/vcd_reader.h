// Reads a VCD trace back as a viewer does (this program's own, and
// sigrok-cli's dialect: values on the time stamp's line, a timescale of two
// words, comments over several lines), and decodes it as a Microwire
// decoder does: DI taken at rising SK, DO at falling SK, CS framing.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::trace {

struct Change {
    std::uint64_t t;  // in the file's timescale
    std::string name;
    int level;
};

struct Vcd {
    // The text of $date, $version and $comment.
    std::string date, version, comment;
    std::string timescale;     // as written, e.g. "1us" or "1 us"
    double us_per_unit = 0;    // 0: a timescale that could not be read
    std::vector<std::string> names;            // in declaration order
    std::map<std::string, std::string> scope;  // of each signal, "" outside any
    std::map<std::string, int> initial;
    std::vector<Change> changes;  // after #0
    std::uint64_t first_time = ~std::uint64_t{0};
    bool values_after_last_time = false;  // a reader may drop those
    std::string problems;                 // anything a reader would trip over
};

Vcd parse_vcd(const std::string& text);

// The signals a decoder reads, by their names in the file.
struct Channels {
    std::string cs = "CS", sk = "SK", di = "DI", do_ = "DO";
};

// One CS pulse as a decoder sees it: a bit at each rising SK, with DI as it
// stands there and DO as it stands at the falling SK that follows (-1 when
// no SK fall came before CS did).
struct Packet {
    std::vector<int> di;
    std::vector<int> do_at_fall;
    double cs_rise_us = 0, cs_fall_us = 0;  // the fall -1 while CS stays high
};

std::vector<Packet> decode(const Vcd& vcd, const Channels& channels = {});
int bits_value(const std::vector<int>& bits, std::size_t from, std::size_t count);

}  // namespace vx::trace
