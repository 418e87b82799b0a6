// The ID writer: data bit 0 DI, bit 2 CS, bit 3 SK to the EEPROM; DO back on
// status bit 5 with a pull-up; a loop from data bit 1 to status bit 4 that
// tells the adapter is there; data bits 4 and 5 together supply the pager.
#pragma once
#include "platform/lines/line_driver.h"
#include "sim/microwire.h"
#include "vxprog/idwriter.h"

namespace vx::sim {

class IdWriter final : public platform::LineDriver {
public:
    // chip: the pager's EEPROM on the adapter, or nullptr for no pager.
    explicit IdWriter(MicrowireChip* chip) : chip_(chip) {}

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;

private:
    MicrowireChip* chip_;
    // The connector's outputs start low, as a port's data latch does.
    std::uint8_t data_ = 0;
};

// A clip on the chip's own pins: CS, SK and DI straight to the EEPROM, DO
// back with a pull-up, the chip powered by the programmer throughout. The
// loop and the supply bits reach nothing; platform::ClipLines answers the
// loop in front of it.
class ClipPins final : public platform::LineDriver {
public:
    explicit ClipPins(MicrowireChip* chip) : chip_(chip) {}

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;

private:
    MicrowireChip* chip_;
};

}  // namespace vx::sim
