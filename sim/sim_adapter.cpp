#include "sim/sim_adapter.h"

namespace vx::sim {

std::unique_ptr<SimAdapter> SimAdapter::create(const platform::Settings& settings, platform::Clock& clock,
                                               std::string& error) {
    std::unique_ptr<Pager> pager = Pager::create(settings, clock, error);
    if (!pager) return nullptr;
    return std::unique_ptr<SimAdapter>(new SimAdapter(std::move(pager), settings.sim_ports));
}

std::unique_ptr<platform::PortBackend> make_sim_backend(const platform::Settings& settings, platform::Clock& clock,
                                                        std::string& error) {
    return SimAdapter::create(settings, clock, error);
}

}  // namespace vx::sim
