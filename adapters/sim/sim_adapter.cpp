#include "adapters/sim/sim_adapter.h"

namespace vx::adapters::sim {

std::unique_ptr<SimAdapter> SimAdapter::create(const vx::sim::PagerConfig& pager_config, const std::vector<vx::sim::SimPort>& ports,
                                               platform::Clock& clock, std::string& error) {
    if (!pager_config.jig_path.empty()) {
        vx::sim::PagerConfig empty;
        empty.pager_none = true;
        std::unique_ptr<vx::sim::Pager> none = vx::sim::Pager::create(empty, clock, error);
        auto jig = std::make_unique<vx::sim::Jig>(pager_config.jig_path, pager_config, clock);
        return std::unique_ptr<SimAdapter>(new SimAdapter(std::move(none), std::move(jig), ports, clock));
    }
    std::unique_ptr<vx::sim::Pager> pager = vx::sim::Pager::create(pager_config, clock, error);
    if (!pager) return nullptr;
    return std::unique_ptr<SimAdapter>(new SimAdapter(std::move(pager), nullptr, ports, clock));
}

}  // namespace vx::adapters::sim
