#include "sim/sim_bus.h"

#include "platform/lines/chip_timing.h"
#include "platform/lines/clip_lines.h"
#include "sim/id_writer.h"

namespace vx::sim {
namespace {

std::unique_ptr<platform::LineDriver> device(const SimPort& p, MicrowireChip* chip, platform::Clock* clock) {
    switch (p.device) {
    case SimDevice::adapter: return std::make_unique<IdWriter>(chip);
    case SimDevice::clip:
        return std::make_unique<platform::ClipLines>(std::make_unique<ClipPins>(chip), *clock,
                                                     platform::chip_timing::clip_wait_us);
    case SimDevice::printer: break;
    }
    return nullptr;
}

std::vector<platform::PortFace::Slot> slots_of(const std::vector<SimPort>& ports, MicrowireChip* chip,
                                               platform::Clock* clock) {
    std::vector<platform::PortFace::Slot> slots;
    for (const SimPort& p : ports) slots.push_back({p.base, device(p, chip, clock)});
    return slots;
}

}  // namespace

SimBus::SimBus(const std::vector<SimPort>& ports, MicrowireChip* chip, platform::Clock* clock)
    : face_(slots_of(ports, chip, clock)) {}

}  // namespace vx::sim
