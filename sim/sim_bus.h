// The simulated I/O space: parallel ports at their bases, each with nothing
// attached or with the ID writer behind it.
#pragma once
#include <vector>

#include "platform/lines/port_face.h"
#include "sim/bench_config.h"
#include "sim/microwire.h"

namespace vx::sim {

class SimBus final : public platform::PortBackend {
public:
    // chip: the EEPROM that every ID writer on the bus reaches (nullptr:
    // none). clock: the one a clip's pace is held on, needed for a clip.
    SimBus(const std::vector<SimPort>& ports, MicrowireChip* chip, platform::Clock* clock = nullptr);

    std::uint8_t in(std::uint16_t port) override { return face_.in(port); }
    void out(std::uint16_t port, std::uint8_t value) override { face_.out(port, value); }
    void wait_ms(platform::Clock& clock, unsigned ms) override { face_.wait_ms(clock, ms); }
    void hold_ms(platform::Clock& clock, unsigned ms) override { face_.hold_ms(clock, ms); }
    bool clip() const override { return face_.clip(); }

    // The port at base, or nullptr.
    platform::FacePort* port_at(std::uint16_t base) { return face_.port_at(base); }

private:
    platform::PortFace face_;
};

}  // namespace vx::sim
