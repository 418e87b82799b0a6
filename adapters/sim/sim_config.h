// The simulated adapter's own settings, as its row parses them.
#pragma once
#include <vector>

#include "platform/adapter.h"
#include "sim/bench_config.h"
#include "vxprog/idwriter.h"

namespace vx::platform {

struct SimConfig final : AdapterConfig {
    sim::PagerConfig pager;
    std::vector<sim::SimPort> ports{{idwriter::bases[0], sim::SimDevice::adapter}};
    bool virtual_clock = false;
};

}  // namespace vx::platform
