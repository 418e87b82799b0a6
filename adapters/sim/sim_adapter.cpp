#include "adapters/sim/sim_adapter.h"

namespace vx::sim {

std::unique_ptr<SimAdapter> SimAdapter::create(const PagerConfig& pager_config, const std::vector<SimPort>& ports,
                                               platform::Clock& clock, std::string& error) {
    if (!pager_config.jig_path.empty()) {
        PagerConfig empty;
        empty.pager_none = true;
        std::unique_ptr<Pager> none = Pager::create(empty, clock, error);
        auto jig = std::make_unique<Jig>(pager_config.jig_path, pager_config, clock);
        return std::unique_ptr<SimAdapter>(new SimAdapter(std::move(none), std::move(jig), ports));
    }
    std::unique_ptr<Pager> pager = Pager::create(pager_config, clock, error);
    if (!pager) return nullptr;
    return std::unique_ptr<SimAdapter>(new SimAdapter(std::move(pager), nullptr, ports));
}

}  // namespace vx::sim
