// Reads the adapter's lines back out of a harness port log.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/harness.h"
#include "vxprog/idwriter.h"

namespace vx::test {

struct Edge {
    std::uint64_t t_us;
    bool cs;
    bool di;
};

struct Wire {
    std::vector<Edge> sk_rises;        // DI and CS at each rising SK
    std::vector<std::uint64_t> cs_rises, cs_falls, sk_falls;
    std::vector<std::uint64_t> do_samples;  // status reads
    std::vector<std::uint8_t> data_writes;
    int writes_changing_two_lines = 0;
};

inline Wire read_wire(const std::vector<Access>& log, std::uint16_t base = 0x378, std::uint8_t start = 0x72) {
    Wire w;
    std::uint8_t level = start;
    for (const Access& a : log) {
        if (!a.write && a.port == base + 1) w.do_samples.push_back(a.t_us);
        if (!a.write || a.port != base) continue;
        const std::uint8_t changed = level ^ a.value;
        int lines = 0;
        for (std::uint8_t m = 1; m; m = static_cast<std::uint8_t>(m << 1))
            if (changed & m) ++lines;
        if (lines > 1) ++w.writes_changing_two_lines;
        using idwriter::cs, idwriter::sk, idwriter::di;
        if ((changed & sk) && (a.value & sk)) w.sk_rises.push_back({a.t_us, (a.value & cs) != 0, (a.value & di) != 0});
        if ((changed & sk) && !(a.value & sk)) w.sk_falls.push_back(a.t_us);
        if ((changed & cs) && (a.value & cs)) w.cs_rises.push_back(a.t_us);
        if ((changed & cs) && !(a.value & cs)) w.cs_falls.push_back(a.t_us);
        w.data_writes.push_back(a.value);
        level = a.value;
    }
    return w;
}

// DI at each rising SK, as 0 and 1.
inline std::vector<int> bits(const Wire& w) {
    std::vector<int> b;
    for (const Edge& e : w.sk_rises) b.push_back(e.di);
    return b;
}

}  // namespace vx::test
