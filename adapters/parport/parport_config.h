// The parallel-port adapter's own settings, as its row parses them.
#pragma once
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace vx::platform {

struct ParportConfig final : AdapterConfig {
    std::vector<std::string> devices;  // empty: found in the kernel's lists
};

}  // namespace vx::platform
