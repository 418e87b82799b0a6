// The simulated adapter's own settings, as its row parses them.
#pragma once
#include <vector>

#include "sim/bench_config.h"
#include "vxprog/idwriter.h"

namespace vx::adapters::sim {

struct SimConfig {
    vx::sim::PagerConfig pager;
    std::vector<vx::sim::SimPort> ports{{idwriter::bases[0], vx::sim::SimDevice::adapter}};
    bool virtual_clock = false;
};

}  // namespace vx::adapters::sim
