// The simulated I/O space: parallel ports at their bases, each with nothing
// attached or with the ID writer.
#pragma once
#include <memory>
#include <vector>

#include "platform/ports.h"
#include "platform/settings.h"
#include "sim/id_writer.h"
#include "sim/parallel_port.h"

namespace vx::sim {

class SimBus final : public platform::PortBackend {
public:
    // chip: the EEPROM that every ID writer on the bus reaches (nullptr: none).
    SimBus(const std::vector<platform::SimPort>& ports, MicrowireChip* chip);

    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;

    // The port at base, or nullptr.
    ParallelPort* port_at(std::uint16_t base);

private:
    struct Slot {
        std::uint16_t base;
        std::unique_ptr<IdWriter> writer;
        std::unique_ptr<ParallelPort> port;
    };
    Slot* find(std::uint16_t address);
    std::vector<Slot> slots_;
};

}  // namespace vx::sim
