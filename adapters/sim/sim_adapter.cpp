#include "adapters/sim/sim_adapter.h"

namespace vx::adapters::sim {

std::unique_ptr<SimAdapter> SimAdapter::create(const vx::sim::PagerConfig& pager_config, const std::vector<vx::sim::SimPort>& ports,
                                               platform::Clock& clock, std::string& error) {
    std::unique_ptr<vx::sim::Pager> pager = vx::sim::Pager::create(pager_config, clock, error);
    if (!pager) return nullptr;
    return std::unique_ptr<SimAdapter>(new SimAdapter(std::move(pager), ports));
}

}  // namespace vx::adapters::sim
