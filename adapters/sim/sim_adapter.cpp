#include "adapters/sim/sim_adapter.h"

namespace vx::sim {

std::unique_ptr<SimAdapter> SimAdapter::create(const PagerConfig& pager_config, const std::vector<SimPort>& ports,
                                               platform::Clock& clock, std::string& error) {
    std::unique_ptr<Pager> pager = Pager::create(pager_config, clock, error);
    if (!pager) return nullptr;
    return std::unique_ptr<SimAdapter>(new SimAdapter(std::move(pager), ports));
}

}  // namespace vx::sim
