#include "sim/sim_bus.h"

namespace vx::sim {

SimBus::SimBus(const std::vector<platform::SimPort>& ports, MicrowireChip* chip) {
    for (const platform::SimPort& p : ports) {
        Slot slot{p.base, nullptr, nullptr};
        if (p.device == platform::SimDevice::adapter) slot.writer = std::make_unique<IdWriter>(chip);
        slot.port = std::make_unique<ParallelPort>(slot.writer.get());
        slots_.push_back(std::move(slot));
    }
}

SimBus::Slot* SimBus::find(std::uint16_t address) {
    for (Slot& s : slots_)
        if (address >= s.base && address <= s.base + 2) return &s;
    return nullptr;
}

ParallelPort* SimBus::port_at(std::uint16_t base) {
    for (Slot& s : slots_)
        if (s.base == base) return s.port.get();
    return nullptr;
}

std::uint8_t SimBus::in(std::uint16_t address) {
    Slot* s = find(address);
    return s ? s->port->read(address - s->base) : 0xFF;
}

void SimBus::out(std::uint16_t address, std::uint8_t value) {
    if (Slot* s = find(address)) s->port->write(address - s->base, value);
}

}  // namespace vx::sim
