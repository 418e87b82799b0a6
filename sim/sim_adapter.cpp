#include "sim/sim_adapter.h"

#include "sim/sim_bus.h"

namespace vx::sim {

std::unique_ptr<platform::PortBackend> make_sim_backend(const platform::Settings& settings, platform::Clock&,
                                                        std::string&) {
    return std::make_unique<SimBus>(settings.sim_ports, nullptr);
}

}  // namespace vx::sim
