// The simulated ID writer as the program's adapter backend: the ports, the
// pager's EEPROM and its image file.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ports.h"
#include "sim/bench_config.h"
#include "sim/jig.h"
#include "sim/pager.h"
#include "sim/sim_bus.h"

namespace vx::adapters::sim {

class SimAdapter final : public platform::PortBackend {
public:
    // Returns nullptr and says why in error when the pager's image file is refused.
    static std::unique_ptr<SimAdapter> create(const vx::sim::PagerConfig& pager, const std::vector<vx::sim::SimPort>& ports,
                                              platform::Clock& clock, std::string& error);

    std::uint8_t in(std::uint16_t port) override { return bus_.in(port); }
    void out(std::uint16_t port, std::uint8_t value) override { bus_.out(port, value); }
    void wait_ms(platform::Clock& clock, unsigned ms) override { bus_.wait_ms(clock, ms); }
    void hold_ms(platform::Clock& clock, unsigned ms) override { bus_.hold_ms(clock, ms); }
    bool clip() const override { return bus_.clip(); }
    std::vector<std::string> diagnostics() const override { return jig_ ? jig_->diagnostics() : pager_->diagnostics(); }
    std::string device_at(std::uint16_t) const override { return "simulated"; }

    // With a jig (VXPROG_SIM_JIG), an empty pager: the jig holds the pager.
    vx::sim::Pager& pager() { return *pager_; }
    vx::sim::Jig* jig() { return jig_.get(); }
    vx::sim::SimBus& bus() { return bus_; }

private:
    SimAdapter(std::unique_ptr<vx::sim::Pager> pager, std::unique_ptr<vx::sim::Jig> jig,
               const std::vector<vx::sim::SimPort>& ports, platform::Clock& clock)
        : pager_(std::move(pager)), jig_(std::move(jig)),
          bus_(ports, jig_ ? static_cast<vx::sim::MicrowireChip*>(jig_.get()) : pager_->lines(), &clock) {}

    std::unique_ptr<vx::sim::Pager> pager_;
    std::unique_ptr<vx::sim::Jig> jig_;
    vx::sim::SimBus bus_;
};

}  // namespace vx::adapters::sim
