#include "sim/sim_bus.h"

#include "sim/id_writer.h"

namespace vx::sim {
namespace {

std::vector<platform::PortFace::Slot> slots_of(const std::vector<SimPort>& ports, MicrowireChip* chip) {
    std::vector<platform::PortFace::Slot> slots;
    for (const SimPort& p : ports)
        slots.push_back({p.base, p.device == SimDevice::adapter ? std::make_unique<IdWriter>(chip) : nullptr});
    return slots;
}

}  // namespace

SimBus::SimBus(const std::vector<SimPort>& ports, MicrowireChip* chip) : face_(slots_of(ports, chip)) {}

}  // namespace vx::sim
