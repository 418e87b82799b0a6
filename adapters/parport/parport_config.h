// The parallel-port adapter's own settings, as its row parses them.
#pragma once
#include <string>
#include <vector>


namespace vx::adapters::parport {

struct ParportConfig {
    std::vector<std::string> devices;  // empty: found in the kernel's lists
};

}  // namespace vx::adapters::parport
